// The command-line editor: vi-style modes over input_line (insert, edit, replace and history
// search), the ring of the last 10 entered lines, a one-level undo and the "." repeat.
#pragma once

// Keys the editor gives a meaning of its own (the dispatcher passes them through).
constexpr int KEY_CTRL_D = 4;
constexpr int KEY_CTRL_H = 8;
constexpr int KEY_CTRL_J = 10;
constexpr int KEY_CTRL_M = 13;
constexpr int KEY_ESC = 27;

// Handles one key according to the current mode. ctrl-M enters the open line (or opens an
// empty one when none is open), ESC goes to edit mode, in edit mode ESC or q abandons.
void editor_key(int key);
void start_insert_mode();
void start_edit_mode();
// Insert at the cursor, opening an empty line first when none is open. A full line
// (1023 characters) drops what does not fit.
void insert_char(int ch);
void insert_text(const char *text);
// The mode character shown before "> ": 'i', 'e', 'R', '/', or '.' before any mode was set.
char editor_mode_char();
// Forgets the history, the undo store, the repeat keys and the search pattern, and returns
// to the mode of a fresh start (for a new session of the editor, such as a test).
void reset_line_editor();
