// Commands on cells and ranges.
#pragma once

struct cell;

// Removes label, value, expression and format; sets CHANGED and clears HAS_VALUE.
void clear_cell(cell *c);
