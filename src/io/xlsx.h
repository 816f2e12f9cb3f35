// .xlsx files: one sheet of a workbook read into the cells, the sheet written as a workbook.
#pragma once
#include <cstdio>

// Loads the named sheet (the first when the name is empty) of the file into the office sheet
// that the next read places; false, with the reason on the message line and the sheet
// untouched, when the file can't be read or is refused.
bool load_xlsx(const char *path, const char *sheet);
// Writes the rectangle as a workbook of one sheet.
void write_xlsx(FILE *out, int first_row, int first_col, int last_row, int last_col);
