// The built-in help: paged screens chosen by letter. The lines that describe keys are not
// written here but carried by the rows of the key tables, so the screens and the keys cannot
// disagree.
#pragma once

// Where on the help screens a key's line goes. Within a place, lines follow the order of the
// rows in their table; a line several rows share (the four arrow keys) is drawn once.
enum class help_place {
    none,          // the key is not described
    set_line,      // C: the line that sets options
    move_anywhere, // D: motions that work with a command line open too
    move_sheet,    // D: motions of the sheet alone
    move_goto,     // D: going to a cell
    move_far,      // D: the home and page keys
    move_count,    // D: what scales a count
    entry_line,    // E: keys that open a line for the cursor cell
    entry_key,     // E: keys that change cells at once
    editor,        // F: the line editor's edit mode
    editor_typing, // F: keys that type cell text into the line
    files,         // G: file commands
    rows_columns,  // H: the row and column menu
    column_format, // H: the column format line
    misc,          // J: miscellaneous keys
};

// A key's line on the help screens, with a second line when one is not enough.
struct key_help {
    help_place place;
    const char *line;
    const char *more;
};

// Runs the help dialogue until q or Q, then asks for a full redraw.
void help();
// The screen a key chooses: B to P (either case) their own, q or Q -1 (leave help), any
// other key the overview (0).
int help_screen_for_key(int key);
// The text of the screens: each a null-terminated list of lines, the overview first.
extern const char *const *const help_screens[16];

// Draws help screen `screen` (0 is the overview, 1 to 15 are B to P) and returns the next key.
int show_help_screen(int screen);
