#!/usr/bin/env bash
# A closed terminal: the window running vela goes away (SIGHUP). A modified sheet is written to
# the emergency file without a question; an unmodified one writes nothing.
# Usage: bash tests/e2e/hangup.sh <path-to-vela>
set -u

vela=$(realpath "${1:?usage: $0 path-to-vela}")
work=$(mktemp -d)
export TERM=xterm-256color
export TMUX_TMPDIR="$work"
trap 'tmux -L hangup kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# Waits until the screen shows the text (at most about five seconds).
wait_for() {
    for _ in $(seq 1 100); do
        tmux -L hangup capture-pane -t vela -p 2>/dev/null | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    echo "FAIL: the screen never showed \"$1\""
    tmux -L hangup capture-pane -t vela -p 2>/dev/null
    return 1
}

# Starts vela in a fresh tmux server, types the keys, waits for the text, closes the window
# and waits for the program to end.
run_and_hang_up() { # text-to-wait-for keys...
    local shown=$1
    shift
    tmux -L hangup kill-server 2>/dev/null
    tmux -L hangup new-session -d -s vela -x 80 -y 25 "$vela" || return 1
    wait_for "Type '?' for help." || return 1
    [ $# -gt 0 ] && tmux -L hangup send-keys -t vela "$@"
    wait_for "$shown" || return 1
    tmux -L hangup kill-session -t vela
    for _ in $(seq 1 100); do
        pgrep -f "^$vela\$" >/dev/null || return 0
        sleep 0.05
    done
    echo "FAIL: vela did not end after the hangup"
    return 1
}

run_and_hang_up "Type '?' for help." || failures=$((failures + 1))
if [ -e VELA.bak ]; then
    echo "FAIL: an unmodified sheet was written on hangup"
    failures=$((failures + 1))
fi

run_and_hang_up "42.00" '=' '4' '2' Enter || failures=$((failures + 1))
if ! grep -q '^let A0 = 42$' VELA.bak 2>/dev/null; then
    echo "FAIL: the modified sheet is not in VELA.bak"
    ls -la
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "hangup: all scenarios passed"
exit "$failures"
