#!/bin/bash
# On the real program in tmux: edit a cell's formula with e, recall and change a line from the
# history, find one by a history search, and run a shell escape twice (the second time with
# "!" for the same command). Usage: edit_history_shell.sh <path-to-vela>
. "$(dirname "$0")/lib.sh" "$@"

# Each step builds on the one before, so the first failure ends the scenario.
stop() {
    fail "$@"
    finish edit_history_shell
}
# Waits until the screen line (0 is the top) holds the text; the "<" that marks the cell
# cursor counts as a blank.
expect_line() {
    local row=$1 text=$2
    for _ in $(seq 1 50); do
        [ "$(screen_line "$row" | tr '<' ' ' | sed 's/ *$//')" == "$text" ] && return 0
        sleep 0.1
    done
    stop "line $row is not \"$text\""
}
expect_screen() {
    wait_for "$1" || finish edit_history_shell
}
# One key or text at a time, so that ESC is never read as the start of a key sequence.
keys() {
    for k in "$@"; do
        tmux -L "$socket" send-keys -t vela "$k"
        sleep 0.15
    done
}

start_session "env TERM=xterm SHELL=/bin/sh PAGER=cat '$vela'; echo \$? > '$work/status'; sleep 60" ||
    finish edit_history_shell
expect_screen "Type '?' for help."

# A number in A0, a formula in B0.
keys = 3 Enter l = 'A0*2' Enter
expect_line 3 "0         3.00      6.00"

# e puts the formula up in edit mode with the cursor on its last character.
keys e
expect_line 0 "e> let B0 = A0*2"
keys r 5 Enter
expect_line 3 "0         3.00     15.00"
expect_screen "B0 (10 2 0) [A0*5]"

# RETURN on the sheet opens an empty line; k walks back through the entered lines.
keys Enter
expect_line 0 "i>"
keys Escape k
expect_line 0 "e> let B0 = A0*5"
keys k
expect_line 0 "e> let B0 = A0*2"
keys k
expect_line 0 "e> let A0 = 3"
keys j j
expect_line 0 "e> let B0 = A0*5"
# Change the recalled line into a formula for C0 and enter it.
keys 0 w c w 'C0 ' Escape
expect_line 0 "e> let C0 = A0*5"
keys Enter
expect_line 3 "0         3.00     15.00     15.00"

# A history search for "*2" finds the older B0 line.
keys Enter Escape / '*2' Enter
expect_line 0 "/> let B0 = A0*2"
keys Escape
expect_line 0 "B0 (10 2 0) [A0*5]"

# The shell escape: a command, then "!" for the same command again.
keys '!'
expect_line 24 "!"
keys 'echo ran >> shell_out' Enter
expect_screen "[No write since last change]"
expect_screen "Press RETURN to continue"
keys Enter
expect_line 3 "0         3.00     15.00     15.00"
keys '!'
keys '!' Enter
expect_screen "Press RETURN to continue"
keys Enter
expect_line 3 "0         3.00     15.00     15.00"
[ "$(cat shell_out 2>/dev/null)" == "$(printf 'ran\nran')" ] || stop "shell_out: $(cat shell_out 2>&1)"

# Quit without saving.
keys q
expect_screen "Do you want a chance to save the data?"
keys n
for _ in $(seq 1 50); do
    [ -s status ] && break
    sleep 0.1
done
[ "$(cat status 2>/dev/null)" == "0" ] || fail "exit status: $(cat status 2>&1)"
finish edit_history_shell
