// Kinds of file by the suffix of their name: which reader get, merge and the file named at
// start-up use, and which writer put and the save on quit use.
#pragma once

#include "sheet/sheet_file.h"

struct file_kind {
    const char *suffix; // matched in any case at the end of the name; null for data files
    sheet_reader read;
    sheet_writer write;
    bool values_only; // the form keeps the values of cells and nothing else of a sheet
    // A workbook of sheets ("book.xlsx:Budget" names one): loads the named sheet, or the first,
    // whole before the sheet is touched, for the reader to place; false when refused. Null for
    // forms read as they stream.
    bool (*load)(const char *path, const char *sheet);
    // Before the current file is saved over in this form: true to go on. Null when the form
    // keeps everything or keeps only values.
    bool (*confirm)(const char *path);
};

// The kind of the named file, by its suffix (before a workbook's ":sheet"); an empty name stands
// for the current file. A pipe ("|command") is always a data file.
const file_kind &file_kind_of(const char *name);

// get, merge and the start-up file, by the kind of the name.
void read_file(const char *name, read_mode mode);
// put and the save on quit, by the kind of the name. A data file being read asks for the
// permission first; saving the current file in a form that keeps only values then asks whether
// to drop what the sheet holds beyond them; 0 when written, -1 when nothing was written.
int write_file(const char *name, int first_row, int first_col, int last_row, int last_col);
