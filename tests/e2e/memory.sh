#!/usr/bin/env bash
# Memory running out, and memory held to the undo bound: the program runs in batch mode under a
# small address-space limit (ulimit -v), on files made here.
# Usage: bash tests/e2e/memory.sh <path-to-vela>
. "$(dirname "$0")/lib.sh" "$@"

limit_kb=60000
# Runs the lines (printf format) in batch mode under the limit; stderr to err, status to rc.
run_limited() {
    printf "$1" | sh -c "ulimit -v $limit_kb; exec \"$vela\" -b" 2>err
    rc=$?
}

# One field of 48 MB: the read buffer of the CSV reader cannot hold it under the limit. The
# failed allocation inside the standard library ends as the allocator's does: the message, the
# rescue question (a script answers no), status 1, not an abort.
(printf '"'; head -c 48000000 /dev/zero | tr '\0' x; printf '"\n') >field.csv
run_limited 'let A0 = 1\nmerge "field.csv"\n'
[ "$rc" -eq 1 ] || fail "a failed allocation in a container ended with status $rc: $(cat err)"
grep -q '^no memory$' err || fail "no message for the failed allocation: $(cat err)"
grep -q 'Do you want a chance to save the data?' err || fail "no rescue offered: $(cat err)"
rm -f field.csv

# A million numbers: with the default bound their undo step outgrows the limit, and the same
# rescue ends the program; with undomemory = 1 the step stops being recorded, so the merge takes
# what it takes without history, says so, and the sheet is whole.
awk 'BEGIN { for (i = 0; i < 250000; i++) print i "," i + 1 "," i + 2 "," i + 3 }' >nums.csv
run_limited 'let Z0 = 5\nmerge "nums.csv"\nput "out.dat"\n'
[ "$rc" -eq 1 ] || fail "an undo step past the limit ended with status $rc: $(cat err)"
grep -q '^no memory$' err || fail "no message for the undo step past the limit: $(cat err)"
run_limited 'set undomemory = 1\nlet Z0 = 5\nmerge "nums.csv"\nput "out.dat"\n'
grep -q 'Too big to undo: merge "nums.csv"' err || fail "no word of the step too big: $(cat err)"
grep -q 'File "out.dat" written.' err || fail "the merged sheet was not saved: $(cat err)"
grep -q '^let D249999 = 250002$' out.dat || fail "the merged sheet is not whole"

finish memory
