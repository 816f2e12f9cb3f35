// Data files: writing the commands that rebuild a sheet, and reading a file back line by line
// through a line-runner its caller gives (the parser, for get, merge and the start-up file).
#pragma once
#include <cstdio>

// The data-file text of the rectangle: comments, options, formats, hidden columns and rows,
// names, the macro directory, the cells, the options written after the cells, and the cursor;
// each line whole, however long.
void write_data(FILE *out, int first_row, int first_col, int last_row, int last_col);
// The "set" line of the options that differ from their start-up defaults (nothing if none).
void write_options_line(FILE *out);
// The first cell of the last data-file text written whose line is longer than a read takes:
// false when there was none since forget_overlong_line.
bool overlong_line(int *row, int *column);
void forget_overlong_line();

// Runs one line of a data file as a command; number counts the lines of the file from 1.
using line_runner = void (*)(const char *line, long number);
// The lines of a data file, each given to run; comment lines are passed by, and a line too
// long to be run whole or holding a NUL byte is refused with its message.
void read_data_lines(FILE *in, line_runner run);

// Empties the sheet: cells, names, column formats, hidden rows and columns. The options and
// the macro directory stay.
void erase_sheet();
// The writer as at start-up: no overlong line noted.
void reset_datafile();
