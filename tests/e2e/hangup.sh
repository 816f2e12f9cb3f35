#!/usr/bin/env bash
# A closed terminal: the window running vela goes away (SIGHUP). A modified sheet is written to
# the emergency file without a question, never over an earlier one; an unmodified one writes
# nothing.
# Usage: bash tests/e2e/hangup.sh <path-to-vela>
. "$(dirname "$0")/lib.sh" "$@"

# Starts vela in a fresh tmux server, types the keys, waits for the text, closes the window
# and waits for the program to end.
run_and_hang_up() { # text-to-wait-for keys...
    local shown=$1
    shift
    start_session "$vela" || return 1
    wait_for "Type '?' for help." || return 1
    [ $# -gt 0 ] && keys "$@"
    wait_for "$shown" || return 1
    tmux -L "$socket" kill-session -t vela
    for _ in $(seq 1 100); do
        pgrep -f "^$vela\$" >/dev/null || return 0
        sleep 0.05
    done
    fail "vela did not end after the hangup"
    return 1
}

run_and_hang_up "Type '?' for help."
[ -e VELA.bak ] && fail "an unmodified sheet was written on hangup"

run_and_hang_up "42.00" '=' '4' '2' Enter
grep -q '^let A0 = 42$' VELA.bak 2>/dev/null || fail "the modified sheet is not in VELA.bak: $(ls -la)"

# Two more sessions lose their terminals in the same directory: no rescue replaces another.
run_and_hang_up "43.00" '=' '4' '3' Enter
run_and_hang_up "44.00" '=' '4' '4' Enter
grep -q '^let A0 = 42$' VELA.bak 2>/dev/null || fail "the first rescue was replaced"
grep -q '^let A0 = 43$' VELA.bak.1 2>/dev/null || fail "the second rescue is not in VELA.bak.1"
grep -q '^let A0 = 44$' VELA.bak.2 2>/dev/null || fail "the third rescue is not in VELA.bak.2"

finish hangup
