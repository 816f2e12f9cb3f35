#!/usr/bin/env python3
"""Writes a data file of N cells for measuring vela -b on large sheets: the shape of the team's
generator sheet (column A numbers, other columns formulas reading their left neighbour and the
cell above, every fifth column a short @sum, a label every hundred rows), with as many rows as
the cells need, up to the table's 1,048,576. A third argument sets the number of columns."""
import sys
n = int(sys.argv[1]); out = sys.argv[2]
cols = int(sys.argv[3]) if len(sys.argv) > 3 else (10 if n <= 200000 else 32)
rows = min(1048576, max(1, n // cols))
def col(c):
    return chr(65 + c) if c < 26 else chr(64 + c // 26) + chr(65 + c % 26)
with open(out, 'w') as f:
    f.write('# generated\n')
    for r in range(rows):
        f.write('let A%d = %d\n' % (r, r % 97))
        for c in range(1, cols):
            if c % 5 == 0 and c >= 3:
                f.write('let %s%d = @sum(%s%d:%s%d)\n' % (col(c), r, col(c-3), r, col(c-1), r))
            elif r == 0:
                f.write('let %s%d = %s%d*0.5+1\n' % (col(c), r, col(c-1), r))
            else:
                f.write('let %s%d = %s%d*0.5+%s%d*0.25+1\n' % (col(c), r, col(c-1), r, col(c), r-1))
        if r % 100 == 0 and cols < 702:
            f.write('leftstring %s%d = "row %d"\n' % (col(cols), r, r))
print(rows * cols)
