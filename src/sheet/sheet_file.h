// The frame every kind of file shares when a sheet is read or saved: the name rules, the
// questions, the messages, the current file and the modified mark, and what a data file being
// read may do. The body that reads or writes the form itself comes from io/.
#pragma once
#include <cstdio>

#include "model/host.h"

// What a read does with the sheet: replace it (get) or add to it (merge, the start-up file).
enum class read_mode { merge, replace };

// The body reads the opened file into the sheet, or writes the rectangle into the opened output.
using sheet_reader = void (*)(FILE *in);
using sheet_writer = void (*)(FILE *out, int first_row, int first_col, int last_row, int last_col);
// Reads the named file with the body: "*name" is in the macro directory, an empty name is the
// current file. A get asks about unsaved changes first; autolabel is off while it reads.
void read_sheet_file(const char *name, read_mode mode, sheet_reader read_body);
// Writes the rectangle through the body to a file or, for "|command", a program. The caller
// has the permission of a file being read (allowed_while_reading). 0, or -1 when nothing was
// saved (the message line says why).
int write_sheet_file(const char *name, int first_row, int first_col, int last_row, int last_col,
                     sheet_writer write_body);

// A data file read or written through the frame, whatever its name.
void read_data_file(const char *name, read_mode mode);
int write_data_file(const char *name, int first_row, int first_col, int last_row, int last_col);
// The body of a workbook's read: the sheet loaded before is placed, its formulas and names
// run as lines.
void read_office_body(FILE *in);
// The body of a data file's read: each line performed as a command.
void read_data_body(FILE *in);

// While a data file is being read, commands that write files, run programs or turn on
// external functions must call this first: each such line of the file asks the user, showing
// the whole line, unless the user allowed all of that file; true means go on, false means
// refused (the message line says so). Always true for typed commands (reading_file is 0).
bool allowed_while_reading();

// Before the sheet is dropped: when it holds unsaved changes, asks whether to save it (the
// suffix ends the question, as in " first"). False to go on, true to stop (cancelled, wants to
// save first, or the save failed).
bool check_modified(const char *suffix);
// The question about a modified sheet (the suffix ends it): save, do not, or cancelled. Without
// a file name the question is whether the user wants a chance to save, and anything but no is a
// yes.
reply ask_to_save(const char *suffix);

// The frame as at start-up: no permission given to any file.
void reset_sheet_file();
