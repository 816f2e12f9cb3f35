// The key loop: recalculate when due, update the screen, read a key, act on it. Also the
// state the keys leave behind for the screen, the line editor and the menus.
#pragma once
#include <cstddef>
#include <functional>

#include "ui/help.h"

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

// Whether a locked cursor cell keeps a key from acting.
enum class lock_rule {
    none,       // the key changes no cell
    refused,    // a locked cursor cell refuses the key before it acts
    by_command, // the command refuses each locked cell it would change, as it reaches it
};

// How the undo step of a key is named: its word and the cells it reaches.
enum class step_name {
    by_command,    // by what the key runs: a command line, a menu row, an option, or no step
    cursor_cell,   // "let B3"
    run_by_order,  // count cells from the cursor in the calculation order: "erase A0:C0"
    run_along_row, // count cells from the cursor along its row: "copy B3:D3"
};

// A key of the sheet that acts at once (the keys that open a command line are prompt_keys).
// Control keys act whether or not a command line is open; the others only on the sheet.
struct sheet_key {
    int key;
    void (*run)(int key, int count);
    bool takes_count; // else the key runs with a count of 1 (the count typed is used up)
    lock_rule lock;
    step_name step;
    const char *step_word;
    key_help help[2];
};
extern const sheet_key sheet_keys[];
extern const size_t sheet_key_count;
// The row of the key, or null.
const sheet_key *find_sheet_key(int key);
// A control key, whose row acts whether or not a command line is open.
constexpr bool is_control_key(int key) {
    return key >= 0 && key < 128 && (key < 32 || key == KEY_DEL);
}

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
