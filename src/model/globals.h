// State shared by the whole program: the cursor and the first shown cell, the command line
// being edited, the current file, the options of the set command and the change counters.
// Each is read everywhere; the comment says which part of the program sets it back.
#pragma once

constexpr int INPUT_LINE_SIZE = 1024;
constexpr int PATH_SIZE = 1024;

extern int cursor_row, cursor_col; // the cell cursor (key loop)
// The corner a range is being pointed from with the cell cursor (key loop); commands written
// without a range act on the rectangle from it to the cursor.
extern int range_anchor_row, range_anchor_col;
extern int first_shown_row, first_shown_col; // top-left cell on screen (screen update)

extern char input_line[INPUT_LINE_SIZE]; // the command line (line editor, parser, files)
extern int edit_pos;                     // cursor in input_line; -1 when no line is open

extern char current_file[PATH_SIZE]; // the sheet's file name; empty when none
// The macro directory of the "*" file names; null when none (the file module sets it back).
extern char *macro_dir;
// The mdir command: takes ownership of dir (velaxmalloc'd, may be null); the previous one
// is freed. An empty name means no macro directory.
void set_macro_dir(char *dir);
extern char program_name[256]; // the name the program was started by, without directory

// Options of the set command; their defaults and spellings are rows of model/options.
extern int autocalc;     // recalculate after each change
extern int numeric;      // digits start a number entry instead of a count
extern int toprow;       // show the current-cell summary on the top line
extern int cellcur;      // the cell cursor is drawn as a highlight
extern double prescale;  // factor applied to numbers typed in
extern int extfun;       // external functions may run
extern int craction;     // cursor action after a line is entered: a CR_ value
extern int rowlimit;     // last row for craction, -1 none
extern int collimit;     // last column for craction, -1 none
extern int tblstyle;     // a table_style value (model/table_style.h), or another number
extern int calc_order;   // BY_COLUMNS or BY_ROWS
extern int rndinfinity;  // @rnd rounds halves away from zero
extern int autolabel;    // define labels the cell to the left
extern int undo_memory;  // megabytes the undo history may hold
extern int reading_file; // a data file is being read

// The values of craction, a number option: the cursor stays, moves down a row, or moves right a
// column after a line is entered.
enum : int { CR_NONE = 0, CR_DOWN = 1, CR_RIGHT = 2 };

// The orders of calc_order. It stays a plain int, set through the options table like the other
// options; a value other than these two is an internal error that recalculation reports.
enum : int { BY_COLUMNS = 1, BY_ROWS = 2 };

// The iterations option: most sweeps per recalculation, at least 1.
extern int iteration_limit;

// Puts every option above (not reading_file) back to its start-up default, from the options
// table.
void reset_options();
// Puts everything above back to its start-up value, the options from their table. program_name
// stays (it is the program's, not the sheet's), and so does a redraw the screen still owes.
void reset_globals();
// Accepts only BY_COLUMNS and BY_ROWS; other values are ignored.
void set_calc_order(int order);

// Change counters: the journal's write operations count every change of the sheet (see
// journal.h), the recalculation counts changed results; only their owners set them back to 0.
extern int full_redraw;    // reset by the screen update
extern int recalc_pending; // reset by the key loop
extern int sheet_modified; // reset by the data-file writer and start-up
