#!/usr/bin/env bash
# Charts as a user meets them: each kind of a small series drawn full screen (braille dots and
# eighth blocks where they belong), the chart put under the sheet and following an edit, saved
# with the sheet and back when the sheet is opened again, then closed.
# Usage: bash tests/e2e/chart.sh <path-to-vela>
. "$(dirname "$0")/lib.sh" "$@"

printf 'let A0 = 0\nlet A1 = 1\nlet A2 = 2\nlet A3 = 3\n' > "$work/sheet.dat"

# The character at (line, column) of the window, counted in characters.
char_at() {
    local LC_ALL=C.UTF-8 line
    line=$(screen_line "$1")
    local c="${line:$2:1}"
    echo "${c:- }"
}

command_line() {
    keys Enter
    keys -l "$1"
    keys Enter
}

start_session "cd '$work' && LANG=C.UTF-8 '$vela' sheet.dat; echo \$? > exit_status; sleep 600" || exit 1
wait_for "Type '?' for help." || exit 1

# On 80 x 25 the chart takes lines 2 to 24: title, legend, the plot from line 4 to 22 and
# column 5 to 78, the axis on line 23.
command_line "chart A0:A3"
wait_for "A0:A3 line" || exit 1
# The line starts at the lowest dot of the lower left cell (dots 7 and 6 of its braille) and
# ends at the highest of the upper right (dots 4 and 2).
expect_same "line: lower left" "⡠" "$(char_at 22 5)"
expect_same "line: upper right" "⠊" "$(char_at 4 78)"
expect_same "line: upper left is empty" " " "$(char_at 5 10)"
expect_same "line: the axis" "└┬" "$(char_at 23 4)$(char_at 23 5)"
keys q

command_line "chart A0:A3 bar"
wait_for "A0:A3 bar" || exit 1
# Bars of 0, 1, 2 and 3 on a scale to 3 over 19 rows: the last fills the plot, the second
# six rows and a third.
expect_same "bar: no bar for 0" " " "$(char_at 22 10)"
expect_same "bar: the highest bar's top" "█" "$(char_at 4 60)"
expect_same "bar: above the second bar" " " "$(char_at 15 25)"
expect_same "bar: the second bar's top" "▃" "$(char_at 16 25)"
expect_same "bar: the second bar's foot" "█" "$(char_at 22 25)"
keys q

command_line "chart A0:A3 scatter"
wait_for "A0:A3 scatter" || exit 1
expect_same "scatter: the first point" "⡀" "$(char_at 22 5)"
expect_same "scatter: the last point" "⠈" "$(char_at 4 78)"
expect_same "scatter: nothing between" " " "$(char_at 10 40)"
keys q

command_line "chart A0:A3 histogram"
wait_for "A0:A3 histogram" || exit 1
expect_same "histogram: a bin" "█" "$(char_at 22 6)"
# Braille characters are the bytes E2 A0-A3 and a third.
screen | LC_ALL=C grep -q $'\xe2[\xa0-\xa3]' && fail "braille in a histogram"
keys q

# Under the sheet, following an edit of a cell it shows.
command_line "chart A0:A3"
wait_for "A0:A3 line" || exit 1
keys V
wait_for "0         0.00" || exit 1
expect_same "the chart under the sheet" "A0:A3 line" "$(screen_line 12)"
command_line "let A3 = 30"
wait_for "30.00┤" || exit 1

# Saved with the sheet, and back when it is opened again.
command_line 'put "sheet.dat"'
wait_for_file "$work/sheet.dat"
wait_for 'File "sheet.dat" written.' || exit 1
grep -qx "chart A0:A3 line below" "$work/sheet.dat" || fail "the data file has no chart line: $(cat "$work/sheet.dat")"
keys q
wait_for_file "$work/exit_status"
start_session "cd '$work' && LANG=C.UTF-8 '$vela' sheet.dat; sleep 600" || exit 1
wait_for "30.00┤" || exit 1
expect_same "the chart back under the sheet" "A0:A3 line" "$(screen_line 12)"
command_line "chart off"
wait_for "9" || exit 1
for _ in $(seq 1 50); do screen | grep -qF "A0:A3 line" || break; sleep 0.1; done
screen | grep -qF "A0:A3 line" && fail "chart off left the chart"

finish chart
