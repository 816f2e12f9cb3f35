#!/usr/bin/env bash
# Starts vela in a detached tmux session as a new user would: with a file, types a number, a
# formula and a label, saves with P, quits with q and answers the save question; then quits
# an unnamed sheet, first cancelling the question. Checks the screen, the files written, the
# exit status and that the terminal is back in line mode afterwards.
# Usage: bash tests/e2e/startup_quit.sh <path-to-vela>
set -u

vela=$(realpath "${1:?usage: $0 path-to-vela}")
work=$(mktemp -d)
# tmux needs a terminal type even for a detached session (CI runs without one); its sockets
# go into the scratch directory so that nothing is left behind.
export TERM=xterm-256color
export TMUX_TMPDIR="$work"
socket=""
failures=0
sockets=()

cleanup() {
    for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    tmux -L "$socket" capture-pane -t vela -p 2>/dev/null
    echo "----------------"
    failures=$((failures + 1))
}

# Polls the screen until it shows the text (fixed string), for at most 10 seconds.
wait_for() {
    local text=$1
    for _ in $(seq 1 100); do
        if tmux -L "$socket" capture-pane -t vela -p 2>/dev/null | grep -qF -- "$text"; then
            return 0
        fi
        sleep 0.1
    done
    fail "screen never showed: $text"
    return 1
}

wait_for_file() {
    for _ in $(seq 1 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "file never appeared: $1"
    return 1
}

screen_line() {
    tmux -L "$socket" capture-pane -t vela -p 2>/dev/null | sed -n "$(($1 + 1))p"
}

keys() { tmux -L "$socket" send-keys -t vela "$@"; }

# Runs vela in a shell inside tmux; when it ends, the exit status and the terminal modes are
# written beside the sheet.
start_vela() {
    # Each run gets a tmux server of its own; starting one can fail on a busy machine, so a
    # few attempts are made before giving up.
    for attempt in 1 2 3; do
        socket="vela_e2e_$$_${#sockets[@]}_$attempt"
        sockets+=("$socket")
        tmux -L "$socket" new-session -d -s vela -x 80 -y 25 \
            "cd '$work' && TERM=xterm-256color '$vela' $*; echo \$? > exit_status; stty -a > modes; sleep 600" \
            2>/dev/null && tmux -L "$socket" has-session -t vela 2>/dev/null && return 0
        tmux -L "$socket" kill-server 2>/dev/null
        sleep 0.5
    done
    fail "tmux could not start a session"
    return 1
}

finished() {
    for _ in $(seq 1 100); do
        [ -s "$work/modes" ] && return 0
        sleep 0.1
    done
    fail "vela did not exit"
    return 1
}

check_exit_and_modes() {
    local status
    status=$(cat "$work/exit_status" 2>/dev/null)
    [ "$status" = "0" ] || fail "exit status was '$status', expected 0"
    grep -qw -- "-echo" "$work/modes" && fail "echo left off after exit"
    grep -qw -- "-icanon" "$work/modes" && fail "line input left off after exit"
    rm -f "$work/exit_status" "$work/modes"
}

# 1. A sheet from a file: move, enter a formula and a label, save under a new name (which
#    becomes the sheet's name), change it again, quit and save.
printf 'let A0 = 21\n' > "$work/sheet.dat"
start_vela sheet.dat || exit 1
wait_for "Type '?' for help." || exit 1
wait_for "21.00"
keys j = A 0 '*' 2 Enter
wait_for "A1 (10 2 0) [A0*2]"
line=$(screen_line 4)
[ "$line" = "1        42.00<" ] || fail "row 1 shows '$line'"
keys j '<' n o t e Enter
wait_for '<"note"'
keys P
wait_for 'put ["dest" range] "'
keys c o p y . d a t '"' Enter
wait_for_file "$work/copy.dat"
grep -qx 'let A1 = A0\*2' "$work/copy.dat" || fail "copy.dat lacks the formula"
grep -qx 'leftstring A2 = "note"' "$work/copy.dat" || fail "copy.dat lacks the label"
keys l = 7 Enter
wait_for "B2 (10 2 0) [7]"
keys q
wait_for 'File "copy.dat" is modified, save before exiting?'
keys y
finished
grep -qx 'let A0 = 21' "$work/copy.dat" || fail "copy.dat lost A0"
grep -qx 'let B2 = 7' "$work/copy.dat" || fail "copy.dat lacks B2"
[ "$(cat "$work/sheet.dat")" = "let A0 = 21" ] || fail "sheet.dat was changed"
check_exit_and_modes

# 2. An unnamed sheet: the question is cancelled with Escape, then answered no.
start_vela || exit 1
wait_for "Type '?' for help." || exit 1
keys = 3 Enter
wait_for "A0 (10 2 0) [3]"
keys Q
wait_for "Do you want a chance to save the data?"
keys Escape
wait_for "A0 (10 2 0) [3]"
keys q
wait_for "Do you want a chance to save the data?"
keys n
finished
check_exit_and_modes

if [ "$failures" -ne 0 ]; then
    echo "startup_quit: $failures failure(s)"
    exit 1
fi
echo "startup_quit: passed"
