#!/usr/bin/env bash
# Opens a sheet whose labels hold CJK ideographs, emoji and accented letters in a UTF-8
# terminal, checks that the screen lays them out by terminal columns (cut, centred, right
# aligned, the number beside them in place, the cell cursor's marker over half of a wide
# character), then saves the sheet and checks that the labels come back byte for byte.
# Usage: bash tests/e2e/wide_labels.sh <path-to-vela>
set -u

vela=$(realpath "${1:?usage: $0 path-to-vela}")
work=$(mktemp -d)
export TERM=xterm-256color
export TMUX_TMPDIR="$work"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
socket=""
failures=0

# The sheet the scenario opens, and the lines that write it.
input=labels.dat
write_input() {
    cat > "$work/$input" <<'SHEET'
leftstring A0 = "漢字漢字漢字"
let B0 = 7
rightstring A1 = "😀"
let B1 = 8
label A2 = "日本"
leftstring A3 = "Café ☕"
leftstring A4 = "a漢字漢字漢"
let B4 = 9
leftstring A5 = "abcdefghi漢xyz"
SHEET
}

cleanup() {
    [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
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
    for _ in $(seq 1 100); do
        tmux -L "$socket" capture-pane -t vela -p 2>/dev/null | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "screen never showed: $1"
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

start_vela() {
    for attempt in 1 2 3; do
        socket="vela_e2e_wide_$$_$attempt"
        tmux -u -L "$socket" new-session -d -s vela -x 80 -y 25 \
            "cd '$work' && '$vela' $*; sleep 600" 2>/dev/null &&
            tmux -L "$socket" has-session -t vela 2>/dev/null && return 0
        tmux -L "$socket" kill-server 2>/dev/null
        sleep 0.5
    done
    fail "tmux could not start a session"
    return 1
}

write_input
start_vela "$input" || exit 1
wait_for "Type '?' for help." || exit 1
expect_line() {
    local got
    got=$(screen_line "$1")
    [ "$got" = "$2" ] || fail "line $1 shows '$got', expected '$2'"
}
# The cell cursor's "<" marker would cover the right half of 漢, which leaves a blank.
keys j j j j j
wait_for "A5 (10 2 0)" || exit 1
expect_line 8 "5   abcdefghi <xyz"
# Below the labels the marker covers none of them, and 漢 is back.
keys j
wait_for "A6 (10 2 0)" || exit 1
expect_line 8 "5   abcdefghi漢xyz"
expect_line 3 "0   漢字漢字漢      7.00"
expect_line 4 "1           😀      8.00"
expect_line 5 "2      日本"
expect_line 6 "3   Café ☕"
expect_line 7 "4   a漢字漢字       9.00"

keys P
wait_for 'put ["dest" range] "'
keys s a v e d . d a t '"' Enter
wait_for_file "$work/saved.dat"
for line in 'leftstring A0 = "漢字漢字漢字"' 'rightstring A1 = "😀"' 'label A2 = "日本"' \
    'leftstring A3 = "Café ☕"' 'leftstring A4 = "a漢字漢字漢"' 'leftstring A5 = "abcdefghi漢xyz"'; do
    grep -qxF -- "$line" "$work/saved.dat" || fail "saved.dat lacks: $line"
done

if [ "$failures" -ne 0 ]; then
    echo "wide_labels: $failures failure(s)"
    exit 1
fi
echo "wide_labels: passed"
