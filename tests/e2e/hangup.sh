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

# Starts vela in a fresh tmux server, types the keys, then closes the window.
run_and_hang_up() { # keys...
    tmux -L hangup kill-server 2>/dev/null
    tmux -L hangup new-session -d -s vela -x 80 -y 25 "$vela" || return 1
    sleep 0.5
    [ $# -gt 0 ] && tmux -L hangup send-keys -t vela "$@"
    sleep 0.5
    tmux -L hangup kill-session -t vela
    for _ in $(seq 1 50); do pgrep -f "^$vela\$" >/dev/null || break; sleep 0.1; done
}

run_and_hang_up
if [ -e VELA.bak ]; then
    echo "FAIL: an unmodified sheet was written on hangup"
    failures=$((failures + 1))
fi

run_and_hang_up '=' '4' '2' Enter
if ! grep -q '^let A0 = 42$' VELA.bak 2>/dev/null; then
    echo "FAIL: the modified sheet is not in VELA.bak"
    ls -la
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "hangup: all scenarios passed"
exit "$failures"
