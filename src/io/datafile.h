// Data files: writing the commands that rebuild a sheet, and reading them back line by line
// through the parser (get, merge and the file named at start-up).
#pragma once
#include <cstdio>

#include "model/host.h"

// Writes the rectangle as a data file. An empty name means current_file; a name beginning
// with "|" sends the text to a program. The text goes to a temporary file beside the target
// that replaces it only once everything was written. 0, or -1 when nothing was saved (the
// message line says why).
int write_data_file(const char *name, int first_row, int first_col, int last_row, int last_col);
// The data-file text of the rectangle: comments, options, formats, hidden columns and rows,
// names, the macro directory, the cells, and the cursor; each line whole, however long.
void write_data(FILE *out, int first_row, int first_col, int last_row, int last_col);
// The "set" line of the options that differ from their start-up defaults (nothing if none).
void write_options_line(FILE *out);
// What a read does with the sheet: replace it (get) or add to it (merge, the start-up file).
enum class read_mode { merge, replace };
void read_data_file(const char *name, read_mode mode);
// The lines of a data file, each performed as a command.
void read_data_lines(FILE *in);

// What is common to reading and writing a sheet in any form of file: the name rules, the
// questions, the messages, the current file and the change counter. The body reads the opened
// file into the sheet, or writes the rectangle into the opened output.
using sheet_reader = void (*)(FILE *in);
using sheet_writer = void (*)(FILE *out, int first_row, int first_col, int last_row, int last_col);
void read_sheet_file(const char *name, read_mode mode, sheet_reader read_body);
int write_sheet_file(const char *name, int first_row, int first_col, int last_row, int last_col,
                     sheet_writer write_body);
// Empties the sheet: cells, names, column formats, hidden rows and columns. The options and
// the macro directory stay.
void erase_sheet();
// The reader and writer as at start-up: no permission given to any file.
void reset_datafile();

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
