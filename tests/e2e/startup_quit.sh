#!/usr/bin/env bash
# Starts vela in a detached tmux session as a new user would: with a file, types a number, a
# formula and a label, saves with P, quits with q and answers the save question; then quits
# an unnamed sheet, first cancelling the question. Checks the screen, the files written, the
# exit status and that the terminal is back in line mode afterwards.
# Usage: bash tests/e2e/startup_quit.sh <path-to-vela>
. "$(dirname "$0")/lib.sh" "$@"

# Runs vela in a shell inside tmux; when it ends, the exit status and the terminal modes are
# written beside the sheet.
start_vela() {
    start_session "cd '$work' && TERM=xterm-256color '$vela' $*; echo \$? > exit_status; stty -a > modes; sleep 600"
}

# The terminal modes are written once vela has ended.
finished() { wait_for_file "$work/modes"; }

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

finish startup_quit
