#!/usr/bin/env bash
# Opens a CSV file whose labels hold CJK ideographs, emoji and accented letters in a UTF-8
# terminal, checks that the screen lays them out by terminal columns (cut at the column, the
# number beside them in place, the cell cursor's marker over half of a wide character), then
# saves the sheet back to the same file and checks that it comes back byte for byte.
# Usage: bash tests/e2e/wide_labels.sh <path-to-vela>
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh" "$@"

# The file the scenario opens: every record of two fields, so that writing the used area back
# gives the same bytes.
input=labels.csv
cat > "$input" <<'SHEET'
漢字漢字漢字,7
😀,8
日本,
Café ☕,
a漢字漢字漢,9
abcdefghi漢xyz,
SHEET
cp "$input" original.csv

start_session "'$vela' $input; sleep 600" || exit 1
wait_for "Type '?' for help." || exit 1
expect_line() { expect_same "screen line $1" "$2" "$(screen_line "$1")"; }
# The cell cursor's "<" marker would cover the right half of 漢, which leaves a blank.
keys j j j j j
wait_for "A5 (10 2 0)" || exit 1
expect_line 8 "5   abcdefghi <xyz"
# Below the labels the marker covers none of them, and 漢 is back.
keys j
wait_for "A6 (10 2 0)" || exit 1
expect_line 8 "5   abcdefghi漢xyz"
expect_line 3 "0   漢字漢字漢      7.00"
expect_line 4 "1   😀              8.00"
expect_line 5 "2   日本"
expect_line 6 "3   Café ☕"
expect_line 7 "4   a漢字漢字       9.00"

# Saved back under its own name: values only, so nothing is asked.
keys P
wait_for 'put ["dest" range] "'
keys '"' Enter
wait_for "File \"$input\" written." || exit 1
expect_same "the CSV file saved back" "$(cat original.csv)" "$(cat "$input")"
cmp -s original.csv "$input" || fail "the saved file differs in its bytes"

finish wide_labels
