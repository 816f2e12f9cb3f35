// Row and column operations: insert, delete, duplicate, pull back deleted cells, hide and
// show, and the display format of columns. Records move with their row and column fields
// kept up to date, so formulas follow the cells they name.
#pragma once

// One empty row at r. 0 (and nothing changed) when the table can't be any longer.
int insert_row(int r);
// count empty rows at the cursor row.
void insert_rows(int count);
void close_row(int r);
void delete_rows(int count);
// n empty columns at c. 0 (and nothing changed) when the table can't be any wider.
int insert_columns(int c, int n);
void delete_columns(int c, int n);
void duplicate_row();
void duplicate_column();
// kind 'r' inserts rows for the pulled cells, 'c' columns, 'm' merges over what stands there.
void pull_cells(int kind);
void hide_rows(int count);
void hide_columns(int count);
// Put a show command for the first run of hidden rows (columns) on the command line.
void offer_show_rows();
void offer_show_columns();
void show_rows(int first, int last);
void show_columns(int first, int last);
void hide_row(int r);
void hide_column(int c);
// The row and column commands: the lines first .. last (in either order) of rows, or of
// columns, named rather than taken at the cursor, which stays where it is.
void insert_lines(bool rows, int first, int last);
void delete_lines(bool rows, int first, int last);
void duplicate_line_at(bool rows, int at);
void hide_lines_at(bool rows, int first, int last);
void set_column_format(int first, int last, int width, int precision, int kind);
