// Read-only outputs of a rectangle of the sheet: the plain listing, laid out as the screen
// shows it, and table output for typesetting programs in the style of the tblstyle option.
#pragma once
#include <cstdio>

// The plain listing (the W key and the write command). An empty name means the current
// file's name with ".asc"; a name beginning with "|" is a command that receives the text.
// While a data file is being read, the command has asked for the permission to write first.
void printfile(const char *name, int first_row, int first_col, int last_row, int last_col);
// The same lines, written to a stream that stays open.
void write_listing(FILE *out, int first_row, int first_col, int last_row, int last_col);

// Table output (the T key and the tbl command) in the current tblstyle.
void write_table(const char *name, int first_row, int first_col, int last_row, int last_col);

// Writes one cell text as a table field: a leading backslash is dropped, and for the TeX
// family of styles the delimiter and TeX's special characters are escaped.
void put_table_text(FILE *stream, const char *text, int delimiter);
