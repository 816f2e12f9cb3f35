// The command-line editor: vi-style modes over input_line (insert, edit, replace and history
// search), the ring of the last 10 entered lines, a one-level undo and the "." repeat.
#pragma once
#include <cstddef>

#include "ui/help.h"

// Keys the editor gives a meaning of its own (the dispatcher passes them through).
constexpr int KEY_CTRL_D = 4;
constexpr int KEY_CTRL_H = 8;
constexpr int KEY_CTRL_J = 10;
constexpr int KEY_CTRL_M = 13;
constexpr int KEY_ESC = 27;

// A key of edit mode: what it runs, whether it changes the line (which is then kept for u
// first, and the keys from it on recorded for "."), whether it needs a line open, and its
// line on the help screen. Insert, replace and search modes type what is not ctrl-M, a
// backspace or ESC.
struct edit_key {
    int key;
    void (*run)();
    bool saves_line;
    bool needs_line;
    key_help help;
};
extern const edit_key edit_keys[];
extern const size_t edit_key_count;
// The row of the key, or null.
const edit_key *find_edit_key(int key);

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
