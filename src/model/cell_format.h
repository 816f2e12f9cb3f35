// Picture formats of cells. Few cells have one, so they are kept beside the records, found by
// the record's address, rather than taking a field of every record.
#pragma once

struct cell;

// The cell's picture format, or null.
const char *cell_format(const cell *c);
// Gives the cell its picture format: text from the guarded allocator, owned by the cell from
// now on, or null for none. The format it had is freed.
void set_cell_format(cell *c, char *format);
