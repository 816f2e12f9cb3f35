# Helpers shared by the end-to-end scenarios, which drive the real program. A scenario sources
# this file with the path of the program as its argument:
#     . "$(dirname "$0")/lib.sh" "$@"
# It then runs in a scratch directory ($work) that is removed at exit, with the tmux servers
# it started. Failures are counted; a scenario ends with `finish NAME`.
set -u

vela=$(realpath "${1:?usage: $0 path-to-vela}")
work=$(mktemp -d)
# tmux needs a terminal type even for a detached session (CI runs without one); its sockets go
# into the scratch directory so that nothing is left behind.
export TERM=xterm-256color
export TMUX_TMPDIR="$work"
failures=0
socket=""
sockets=()

end_sessions() {
    local s
    for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2>/dev/null; done
    rm -rf "$work"
}
trap end_sessions EXIT
cd "$work" || exit 1

# The window's text, and one line of it (0 is the top).
screen() { [ -n "$socket" ] && tmux -L "$socket" capture-pane -t vela -p 2>/dev/null; }
screen_line() { screen | sed -n "$(($1 + 1))p"; }

# Counts a failure and shows the window, if a scenario has one.
fail() {
    echo "FAIL: $*"
    local shown
    shown=$(screen)
    [ -n "$shown" ] && printf -- '---- screen ----\n%s\n----------------\n' "$shown"
    failures=$((failures + 1))
}

expect_same() { # what, expected, actual
    [ "$2" = "$3" ] || fail "$(printf '%s\n--- expected ---\n%s\n--- got ---\n%s' "$1" "$2" "$3")"
}

# Starts a fresh tmux server of the scenario's own with one 80x25 window "vela" running the
# shell line given, in $work; the previous server is ended first. Starting a server can fail on
# a busy machine, so a few attempts are made before giving up.
start_session() {
    [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
    local attempt
    for attempt in 1 2 3; do
        socket="vela_e2e_$$_${#sockets[@]}"
        sockets+=("$socket")
        tmux -L "$socket" new-session -d -s vela -x 80 -y 25 "$1" 2>/dev/null &&
            tmux -L "$socket" has-session -t vela 2>/dev/null && return 0
        tmux -L "$socket" kill-server 2>/dev/null
        sleep 0.5
    done
    fail "tmux could not start a session"
    return 1
}

keys() { tmux -L "$socket" send-keys -t vela "$@"; }

# Polls the window until it shows the text (a fixed string), for at most ten seconds.
wait_for() {
    for _ in $(seq 1 100); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the screen never showed \"$1\""
    return 1
}

# Polls until the file exists and is not empty, for at most ten seconds.
wait_for_file() {
    for _ in $(seq 1 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "file never appeared: $1"
    return 1
}

finish() { # scenario name
    if [ "$failures" -ne 0 ]; then
        echo "$1: $failures failure(s)"
        exit 1
    fi
    echo "$1: passed"
    exit 0
}
