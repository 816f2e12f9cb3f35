// The screen update: scrolling the window to the cursor, the frame of row numbers and
// column names, the cells, the cell cursor, and the top line.
#pragma once

#include <string>

// values_changed: a recalculation changed values or the user asked for one.
void update_screen(int values_changed);
// Re-adds `length` characters at (line, column) with the current attributes, so they show
// highlighted when standout is on and plain when it is off.
void repaint_span(int column, int line, int length);
// Draws a label at (line, screen_column) for the cell at (row, column), overflowing into
// empty neighbours up to last_shown_col. Returns the next column to draw in next_column and
// the screen width used in field_width.
void draw_label(const char *text, int flags, int has_value, int row, int column, int &next_column,
                int last_shown_col, int &field_width, int line, int screen_column);
// The formula of a cell as the decompiler writes it. The decompiler builds it in input_line;
// a command line open there, and edit_pos, are left as they were.
std::string formula_text(int row, int col);
// Takes the highlight off the cell cursor where the last update drew it.
void remove_cursor_highlight();

// Table columns and rows in the screen window (hidden ones included) at the last update.
extern int shown_cols, shown_rows;
