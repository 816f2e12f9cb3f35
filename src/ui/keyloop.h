// The key loop: recalculate when due, update the screen, read a key, act on it. Also the
// state the keys leave behind for the screen, the line editor and the menus.
#pragma once
#include <functional>

// Runs until a quit key is typed (or no key can be read any more), then returns.
void run_key_loop();
// True once the keyboard has ended (no key can be read any more); reset when the loop starts.
bool keyboard_gone();
// One key, translated into a command key: arrows become ctrl-N/P/B/F, keypad and some
// function keys become digits and letters, KEY_HOME/NPAGE/PPAGE come back as TERM_KEY_*.
// Bytes 128-255 (typed non-ASCII text) arrive unchanged.
int read_key();
// The answer to a question, menu or help page that stays open. A resize is no answer: the sheet
// is drawn again at the new size, draw_question puts the question back, and the wait goes on.
int read_answer_key(const std::function<void()> &draw_question);

// A range is being pointed at with the cell cursor while a command line is open (its anchor is
// one of the globals).
extern bool range_selecting;
// The cell marked with m, the source of c.
extern int mark_row, mark_col;
// Highlights for one screen update: constant cells (ctrl-R), formula cells (ctrl-X).
extern bool show_value_cells;
extern bool show_formulas;
// A number is being typed after a digit key: an arrow key enters it before moving.
extern bool number_entry;
// The last command run by the shell escape ("!" repeats it).
extern char last_shell_command[160];

// The state above back at its start-up values, and the keyboard taken as there again.
void reset_key_loop();

// The control code of a letter: ctrl('A') is 1.
constexpr int ctrl(int letter) {
    return letter & 0x1f;
}
constexpr int KEY_DEL = 0x7f;

// Writes the start of a command into input_line and opens it in insert mode with the cursor
// at its end, for the user to complete.
__attribute__((format(printf, 1, 2))) void prompt_with(const char *format, ...);
// A cell is occupied when it holds a value or a label.
bool occupied(int row, int col);

// Anchors range pointing at the cursor cell.
void start_range_pointing();
// The rectangle between the range anchor and the cell cursor: top left, then bottom right.
void pointed_range(int &row1, int &col1, int &row2, int &col2);
// Inserts the text of the pointed range into input_line at edit_pos.
void insert_pointed_range();
// Shows "Default file is ..." for the name with the suffix appended.
void show_default_file(const char *name, const char *suffix);
