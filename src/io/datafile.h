// Data files: writing the commands that rebuild a sheet, and reading them back.
#pragma once

// 0, or -1 when the output cannot be opened.
int write_data_file(const char *name, int first_row, int first_col, int last_row, int last_col);
// mode 1 replaces the sheet (get), mode 0 adds to it (merge, the start-up file).
void read_data_file(const char *name, int mode);
// Empties the sheet: cells, names, column formats, hidden rows and columns.
void erase_sheet();
