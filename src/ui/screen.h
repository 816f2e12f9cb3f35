// The screen update: scrolling the window to the cursor, the frame of row numbers and
// column names, the cells, the cell cursor, and the top line.
#pragma once

#include <cstddef>
#include <string>

// Forgets what earlier updates drew, as at start-up: the next update draws everything.
void reset_screen();
// values_changed: a recalculation changed values or the user asked for one.
void update_screen(bool values_changed);
// The formula of a cell as the decompiler writes it. The decompiler builds it in input_line;
// a command line open there, and edit_pos, are left as they were.
std::string formula_text(int row, int col);
// Takes the highlight off the cell cursor where the last update drew it.
void remove_cursor_highlight();

// Appends to out at most `columns` columns of text as the screen shows it: a byte that is not
// UTF-8 as "?", a control character as its stand-in ("^M"), and a wide character that would cross
// the edge as a blank, so the text never takes more than its room. A mark stays with the character
// before it. Returns the columns appended.
int append_shown(std::string &out, const char *text, size_t bytes, int columns);

// Table columns and rows in the screen window (hidden ones included) at the last update.
extern int shown_cols, shown_rows;
