#!/usr/bin/env bash
# Undo and redo as a user meets them: opens a sheet, types a number, deletes a row and merges a
# file, takes the three steps back with 3u, checks the screen and what a save writes, gives
# them again with 3U, takes them back once more and quits, which asks nothing because the sheet
# is as it was read.
# Usage: bash tests/e2e/undo.sh <path-to-vela>
. "$(dirname "$0")/lib.sh" "$@"

printf 'let A0 = 1\nlet A1 = 2\nlet A2 = 3\n' > "$work/sheet.dat"
printf 'let C5 = 99\n' > "$work/part.dat"
# What a save of the sheet as read writes, with the cursor where the first change began.
printf 'goto B0\nput "|cat"\n' | "$vela" -b "$work/sheet.dat" > "$work/expected.dat" 2>/dev/null

start_session "cd '$work' && TERM=xterm-256color '$vela' sheet.dat; echo \$? > exit_status; sleep 600" || exit 1
wait_for "Type '?' for help." || exit 1
# Type a number in B0, delete row 1, merge a file.
keys l = 1 0 Enter
wait_for "B0 (10 2 0) [10]" || exit 1
keys j d
wait_for "Delete row/column:"
keys r
wait_for "B1 (10 2 0)" || exit 1
expect_same "row 1 after the deletion" "1         3.00          <" "$(screen_line 4 | sed 's/ *$//')"
keys Enter
keys -l 'merge "part.dat"'
keys Enter
wait_for "99.00" || exit 1

# Three steps back: the sheet as it was read, the cursor where the first change began.
keys 3 u
wait_for "Undone 3 steps" || exit 1
expect_same "row 0 after undo" "0         1.00          <" "$(screen_line 3 | sed 's/ *$//')"
expect_same "row 1 after undo" "1         2.00" "$(screen_line 4 | sed 's/ *$//')"
screen | grep -qF "99.00" && fail "the merged cell is still shown"
screen | grep -qF "10.00" && fail "the typed number is still shown"
keys Enter
keys -l 'put "|cat > undone.dat"'
keys Enter
wait_for "Press RETURN to continue" || exit 1
keys Enter
wait_for_file "$work/undone.dat"
expect_same "the sheet written after undo" "$(cat "$work/expected.dat")" "$(cat "$work/undone.dat")"

# And forward again.
keys 3 U
wait_for "Redone 3 steps" || exit 1
wait_for "99.00" || exit 1
expect_same "row 1 after redo" "1         3.00          <" "$(screen_line 4 | sed 's/ *$//')"

# Back at the state read, quitting asks nothing.
keys 3 u
wait_for "Undone 3 steps" || exit 1
keys q
wait_for_file "$work/exit_status"
[ "$(cat "$work/exit_status")" = "0" ] || fail "exit status was $(cat "$work/exit_status")"
screen | grep -qF "save" && fail "quitting asked a question"

finish undo
