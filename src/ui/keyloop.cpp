// The key loop and its dispatcher: recalculate when due, update the screen, read a key and
// act on it. Keys move the cursor, act on cells at once, or start a command line that the
// line editor completes; a count typed first repeats or scales the next command.
#include "ui/keyloop.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "edit/cell_commands.h"
#include "edit/decompile.h"
#include "edit/undo.h"
#include "eval/depend.h"
#include "io/files.h"
#include "model/area.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"
#include "sheet/when_due.h"
#include "ui/chart_view.h"
#include "ui/help.h"
#include "ui/line_editor.h"
#include "ui/menus.h"
#include "ui/motion.h"
#include "ui/prompt_keys.h"
#include "ui/screen.h"
#include "ui/term.h"

// True while TAB is pointing at a range for the open line. start_range_pointing sets it; a second
// TAB, a ')' typed while pointing, abandon_line and reset_key_loop clear it.
bool range_selecting = false;
// Set to the cursor cell by the m key; reset_key_loop puts it back to row 0, column 0.
int mark_row = 0, mark_col = 0;
// Set by ^R. run_key_loop clears it before dispatching the next key, so the highlight lasts
// through one screen update only.
bool show_value_cells = false;
// Set by ^X and cleared before the next key, as with show_value_cells.
bool show_formulas = false;
// True when the open line was begun by a digit, '.' or a numeric-mode + or -. enter_number_first
// then enters that line before an arrow moves. prompt_with clears it, so start_number sets it
// after calling prompt_with.
bool number_entry = false;
// Emptied by reset_key_loop.
char last_shell_command[160];

namespace {

// A count larger than this is kept at it: no motion or command needs more, and the
// arithmetic on it cannot overflow.
constexpr int COUNT_LIMIT = 99999999;

// State of the loop between keys.
struct loop_state {
    // The count handed to the key being dispatched; run_sheet_key gives it only to rows whose
    // takes_count is set, the rest get 1.
    int count = 1;
    // is_count_digit and count_digit read this to decide whether a digit extends the count, starts
    // one, or goes elsewhere.
    int count_state = -1; // -1 none, 0 digits being typed, 1 just multiplied by ctrl-U
    // What count becomes after the current key. run_key_loop resets it to 1 before every key, so a
    // key that does not set it ends the count.
    int pending_count = 1;
    // What count_state becomes after the current key; reset to -1 before every key.
    int pending_state = -1;
    // Set by increment when the key changed nothing. run_key_loop then skips copying the pending
    // pair, so count and count_state survive unchanged.
    bool keep_count = false; // the key leaves the count as it was
    // Passed to update_screen and cleared right after each update.
    bool values_changed = false;
    // Cleared by quit; the loop ends once that key's journal step is closed.
    bool running = true;
    // Both stay 0 until the first notice_resize, so that first call only records the size and does
    // not repaint.
    int lines = 0, cols = 0;  // screen size at the last update
    // Set when read_key sees TERM_KEY_NONE and cleared by the next real key; run_key_loop returns
    // as soon as it is set.
    bool input_ended = false; // no key can be read any more
};

// The one loop state; reset_key_loop replaces it with the defaults above.
loop_state loop;

// A terminal key code and the key the dispatcher sees instead.
struct key_translation {
    int from, to;
};

// Maps terminal keys onto the keys the sheet table knows, so an arrow runs the same row as its
// control letter and some keys become digits or '.'. HOME, the page keys and RESIZE map to
// themselves so their codes, 256 or more, escape the seven-bit mask read_key applies to any
// untranslated code.
const key_translation translations[] = {
    {TERM_KEY_DOWN, ctrl('N')},
    {TERM_KEY_UP, ctrl('P')},
    {TERM_KEY_LEFT, ctrl('B')},
    {TERM_KEY_RIGHT, ctrl('F')},
    {TERM_KEY_BACKSPACE, ctrl('H')},
    {TERM_KEY_ENTER, ctrl('M')},
    {TERM_KEY_DC, 'x'},
    {TERM_KEY_FIND, 'g'},
    {TERM_KEY_HELP, '?'},
    {TERM_KEY_SELECT, 'm'},
    {TERM_KEY_C1, '0'},
    {TERM_KEY_A1, '1'},
    {TERM_KEY_B2, '2'},
    {TERM_KEY_A3, '3'},
    {TERM_KEY_C3, '.'},
    {term_key_f(5), '4'},
    {term_key_f(6), '5'},
    {term_key_f(7), '6'},
    {term_key_f(9), '7'},
    {term_key_f(10), '8'},
    {TERM_KEY_F0, '9'},
    {TERM_KEY_HOME, TERM_KEY_HOME},
    {TERM_KEY_NPAGE, TERM_KEY_NPAGE},
    {TERM_KEY_PPAGE, TERM_KEY_PPAGE},
    {TERM_KEY_RESIZE, TERM_KEY_RESIZE},
};

const char *cursor_name() {
    return cell_name(cursor_row, cursor_col);
}

// Besides repainting, re-centres the window on the cursor row. Example: sheet_screen_lines 25
// gives half = 11; cursor row 40 sets first_shown_row to 29. A cursor at or above row 11 leaves
// first_shown_row as it was.
void redraw_all() {
    full_redraw++;
    term_repaint_all();
    int half = (sheet_screen_lines() - 3) / 2;
    if (cursor_row > half) first_shown_row = cursor_row - half;
}

// Moves the cursor after a line is entered, as craction says; any other craction leaves it in
// place.
void after_new_line() {
    switch (craction) {
    case CR_DOWN:
        // A non-negative rowlimit wraps the move. Example: rowlimit 9 with the cursor in row 9
        // goes one column right and back to row 0. The column moves first, then the row is set.
        if (rowlimit >= 0 && cursor_row >= rowlimit) {
            forward_cols(1);
            cursor_row = 0;
        } else {
            forward_rows(1);
        }
        break;
    case CR_RIGHT:
        // Likewise collimit wraps a rightward move to column 0 of the next row.
        if (collimit >= 0 && cursor_col >= collimit) {
            forward_rows(1);
            cursor_col = 0;
        } else {
            forward_cols(1);
        }
        break;
    default: break;
    }
}

// An arrow key while a typed number is open enters it first. A number line that was
// abandoned meanwhile is not entered: the key only moves.
void enter_number_first() {
    // edit_pos >= 0 means a line is open; ctrl-M enters it through the editor.
    if (number_entry && edit_pos >= 0) editor_key(KEY_CTRL_M);
    // Cleared even when nothing was entered, so a later arrow cannot enter a line opened some
    // other way.
    number_entry = false;
}

// ctrl-A, ctrl-V and ctrl-W type what the cursor cell holds into a line begun.
void type_cell_value(int, int) {
    // No cell there, or a cell without a number, types nothing.
    cell *p = cell_if_any(cursor_row, cursor_col);
    // Only when the line's cursor is past position 0, i.e. the line is open and not at its start.
    if (edit_pos > 0 && p != nullptr && (p->flags & HAS_VALUE)) {
        char buf[512];
        // The column's precision decides the digits. Example: precision 2 and value 3.14159 type
        // "3.14". snprintf cuts anything beyond the 512-byte buffer.
        snprintf(buf, sizeof buf, "%.*f", column_precision[cursor_col], p->value);
        insert_text(buf);
    }
}

void type_cell_name(int, int) {
    // Same condition as type_cell_value: a line open with its cursor past the start.
    if (edit_pos > 0) insert_text(cursor_name());
}

void type_cell_formula(int, int) {
    // The std::string from formula_text lives until insert_text returns, so its c_str stays valid
    // for the call.
    if (edit_pos > 0) insert_text(formula_text(cursor_row, cursor_col).c_str());
}

void abandon_line(int, int) {
    // Closes the line (edit_pos -1) and ends any range pointing and number entry with it.
    range_selecting = false;
    number_entry = false;
    edit_pos = -1;
    clear_message();
}

// Backspace edits the open line, else moves back like h.
void back_space(int, int count) {
    // With a line open the key deletes in the line and the count is ignored.
    if (edit_pos >= 0)
        editor_key(KEY_CTRL_H);
    else
        back_cols(count);
}

// TAB moves on the sheet; with a line open it starts pointing at a range, and a second TAB
// puts the range pointed at into the line.
void tab(int, int count) {
    // No line open: TAB is a plain move of count columns.
    if (edit_pos < 0) {
        forward_cols(count);
    } else if (!range_selecting) {
        start_range_pointing();
        // Puts the line's cursor at its end, where the second TAB will insert the range.
        edit_pos = static_cast<int>(strlen(input_line));
    } else {
        // The range goes in followed by a space, and pointing ends.
        insert_pointed_range();
        insert_text(" ");
        range_selecting = false;
    }
}

void enter_line(int, int) {
    // Cleared before entering, since this key enters the line itself.
    number_entry = false;
    editor_key(KEY_CTRL_M);
    // The cursor then moves as craction says.
    after_new_line();
}

void multiply_count(int, int count) {
    // Example: count 3 gives 12. Any count above COUNT_LIMIT / 4 gives COUNT_LIMIT, avoiding
    // overflow. ^U takes the count, so ^U ^U gives 16. State 1 lets a digit after it start a fresh
    // count, even in numeric mode.
    loop.pending_count = count > COUNT_LIMIT / 4 ? COUNT_LIMIT : count * 4;
    loop.pending_state = 1;
}

void quit(int, int) {
    // Only stops the loop; the key's journal step is still closed.
    loop.running = false;
}

void recalculate_now(int, int) {
    // Every cell is noted in the journal before recalc_all runs inside the step this key opened.
    journal_note_everything();
    recalc_all();
    // Cleared so recalculate_if_due does not run the same work again.
    recalc_pending = 0;
    loop.values_changed = true;
}

// A number typed on the sheet opens a let line for the cursor cell.
void start_number(int key) {
    // Example: cursor A0 and key '5' opens "let A0 = 5" in insert mode. number_entry must be set
    // after prompt_with, which clears it.
    prompt_with("let %s = %c", cursor_name(), key);
    number_entry = true;
}

// "+" and "-" on the sheet add or subtract the count from the cursor cell's number; in numeric
// mode they start a number instead.
void increment(int key, int count) {
    // In numeric mode a locked cursor cell refuses the key; otherwise the sign starts the number,
    // e.g. "let A0 = -".
    if (numeric) {
        if (!refuse_if_locked(cursor_row, cursor_col)) start_number(key);
        return;
    }
    // The count is the amount: 5 then '-' subtracts 5.
    increment_result done = increment_cell(cursor_row, cursor_col, key == '+' ? count : -count);
    // A key that changed nothing leaves its count for the next one.
    if (done == increment_result::no_cell || done == increment_result::formula)
        loop.keep_count = true;
}

// w: count times to the next cell holding a value or a label, in row order.
void next_filled_cell(int count) {
    // The cursor moves to each cell found in turn. If the table ends first, the message is shown
    // and the cursor stays on the last cell reached.
    int row = cursor_row, col = cursor_col;
    while (count-- > 0) {
        for (;;) {
            // Past the last column the search wraps to column 0 of the next row.
            if (++col >= table_cols) {
                col = 0;
                if (++row >= table_rows) {
                    show_message("At end of table");
                    return;
                }
            }
            // A hidden row is skipped whole: col is set to the last column, so the next ++col
            // wraps to the row below.
            if (row_hidden[row]) {
                col = table_cols - 1;
                continue;
            }
            // A cell counts only in a shown column and when it holds a value or a label.
            if (!column_hidden[col] && occupied(row, col)) break;
        }
        cursor_row = row;
        cursor_col = col;
    }
}

// b: count times to the previous such cell, wrapping to the end of the row above.
void previous_filled_cell(int count) {
    // Mirror of next_filled_cell, walking left and up.
    int row = cursor_row, col = cursor_col;
    while (count-- > 0) {
        for (;;) {
            // Before column 0 the search wraps to the last column of the row above.
            if (--col < 0) {
                col = table_cols - 1;
                if (--row < 0) {
                    show_message("At start of table");
                    return;
                }
            }
            // col 0 makes the next --col wrap, skipping the hidden row.
            if (row_hidden[row]) {
                col = 0;
                continue;
            }
            if (!column_hidden[col] && occupied(row, col)) break;
        }
        cursor_row = row;
        cursor_col = col;
    }
}

void last_filled_row(int, int) {
    // Scans up the cursor's column from the table's last row; with nothing filled it stops at row
    // 0.
    cursor_row = table_rows - 1;
    while (cursor_row > 0 && !occupied(cursor_row, cursor_col))
        cursor_row--;
}

void last_filled_column(int, int) {
    // Scans left along the cursor's row; with nothing filled it stops at column 0.
    cursor_col = table_cols - 1;
    while (cursor_col > 0 && !occupied(cursor_row, cursor_col))
        cursor_col--;
}

// The lines of the help screens that several keys share.
constexpr const char *arrows_help =
    "     ^N ^P ^B ^F   Down, up, back, forward; the arrow keys do the same.";
// Used by j, k, l and h; lines shared by rows are drawn once on their screen.
constexpr const char *vi_keys_help = "     j k l h       Down, up, right, left.";
constexpr const char *screen_keys_help = "     J K L H       About a screen down, up, right, left.";
constexpr const char *space_tab_help =
    "     SPACE TAB     Forward one column.  ^H  Back one column.";
constexpr const char *row_ends_help =
    "     ^             To row 0.        #   To the last filled row.";
constexpr const char *filled_cell_help = "     w  b          To the next or previous filled cell.";
constexpr const char *home_page_help =
    "     HOME          To cell A0.  PgDn PgUp  A screen down or up.";
constexpr const char *plus_minus_help = "     + -  Add or subtract the count to the cell's number.";
constexpr const char *undo_help =
    "     u    Undo the last change (with a count, that many); U redoes.";
constexpr const char *quit_help = "     Q q ^C    Quit (you are asked about unsaved changes).";
constexpr const char *abandon_help = "     ^G ESC    Abandon the command line.";
constexpr const char *typing_help =
    "     ^V ^W ^A insert the cell's name, formula or value while typing.";

// Fills a help slot with no line. Each row has two slots, so a key may appear in two places.
constexpr key_help no_help = {help_place::none, nullptr, nullptr};

} // namespace

// The order of the rows is the order of their lines on the help screens.
constinit const sheet_key sheet_keys[] = {
    {ctrl('N'),
     [](int, int n) {
         // Like the other arrow rows, enters a number being typed before moving.
         enter_number_first();
         forward_rows(n);
     },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_anywhere, arrows_help, nullptr}, no_help}},
    {ctrl('P'),
     [](int, int n) {
         enter_number_first();
         back_rows(n);
     },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_anywhere, arrows_help, nullptr}, no_help}},
    {ctrl('B'),
     [](int, int n) {
         enter_number_first();
         back_cols(n);
     },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_anywhere, arrows_help, nullptr}, no_help}},
    {ctrl('F'),
     [](int, int n) {
         enter_number_first();
         forward_cols(n);
     },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_anywhere, arrows_help, nullptr}, no_help}},
    {ctrl('E'),
     [](int, int) { end_of_block(); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_anywhere,
       "     ^E dir        To the end of a block of filled cells (dir: hjkl,",
       "                   or ^B ^N ^P ^F), or to the start of the next block."},
      no_help}},

    {'j',
     [](int, int n) { forward_rows(n); },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, vi_keys_help, nullptr}, no_help}},
    {'k',
     [](int, int n) { back_rows(n); },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, vi_keys_help, nullptr}, no_help}},
    {'l',
     [](int, int n) { forward_cols(n); },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, vi_keys_help, nullptr}, no_help}},
    {'h',
     [](int, int n) { back_cols(n); },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, vi_keys_help, nullptr}, no_help}},
    {'J',
     [](int, int) { forward_rows(sheet_screen_lines() - (cursor_row - first_shown_row) - 2); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, screen_keys_help, nullptr}, no_help}},
    {'K',
     [](int, int) { back_rows(cursor_row - first_shown_row + 4); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, screen_keys_help, nullptr}, no_help}},
    {'L',
     [](int, int) { forward_cols(shown_cols - (cursor_col - first_shown_col) + 1); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, screen_keys_help, nullptr}, no_help}},
    {'H',
     [](int, int) { back_cols(cursor_col - first_shown_col + 2); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, screen_keys_help, nullptr}, no_help}},
    {' ',
     [](int, int n) { forward_cols(n); },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, space_tab_help, nullptr}, no_help}},
    {ctrl('H'),
     back_space,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, space_tab_help, nullptr}, no_help}},
    {KEY_DEL,
     back_space,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'^',
     [](int, int) { cursor_row = 0; },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, row_ends_help, nullptr}, no_help}},
    {'#',
     last_filled_row,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, row_ends_help, nullptr}, no_help}},
    {'$',
     last_filled_column,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, "     0             To column A.     $   To the last filled column.",
       nullptr},
      no_help}},
    {'w',
     [](int, int n) { next_filled_cell(n); },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, filled_cell_help, nullptr}, no_help}},
    {'b',
     [](int, int n) { previous_filled_cell(n); },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, filled_cell_help, nullptr}, no_help}},
    {TERM_KEY_HOME,
     [](int, int) {
         // Home to A0; full_redraw asks for the whole sheet to be drawn again, since the window
         // may jump.
         cursor_row = cursor_col = 0;
         full_redraw++;
     },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_far, home_page_help, nullptr}, no_help}},
    {TERM_KEY_NPAGE,
     [](int, int) { forward_rows(sheet_screen_lines() - (cursor_row - first_shown_row) - 2); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_far, home_page_help, nullptr}, no_help}},
    {TERM_KEY_PPAGE,
     [](int, int) { back_rows(cursor_row - first_shown_row + 4); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_far, home_page_help, nullptr}, no_help}},
    {ctrl('U'),
     multiply_count,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_count, "     ^U multiplies the count by 4.", nullptr}, no_help}},

    {'x',
     [](int, int n) { clear_cells(n); },
     true,
     lock_rule::by_command,
     step_name::run_by_order,
     "erase",
     {{help_place::entry_key, "     x    Clear the current cell (with a count, that many cells).",
       nullptr},
      no_help}},
    {'m',
     [](int, int) {
         // Records the cursor cell as the mark.
         mark_row = cursor_row;
         mark_col = cursor_col;
     },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::entry_key, "     m    Mark the current cell.", nullptr}, no_help}},
    {'c',
     [](int, int n) { copy_from_mark(n); },
     true,
     lock_rule::by_command,
     step_name::run_along_row,
     "copy",
     {{help_place::entry_key, "     c    Copy the marked cell here, references adjusted.", nullptr},
      no_help}},
    {'+',
     increment,
     true,
     lock_rule::by_command,
     step_name::cursor_cell,
     "let",
     {{help_place::entry_key, plus_minus_help, nullptr}, no_help}},
    {'-',
     increment,
     true,
     lock_rule::by_command,
     step_name::cursor_cell,
     "let",
     {{help_place::entry_key, plus_minus_help, nullptr}, no_help}},
    {'.',
     [](int key, int) { start_number(key); },
     false,
     lock_rule::refused,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'u',
     [](int, int n) { undo_steps(n); },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::entry_key, undo_help, nullptr}, no_help}},
    {'U',
     [](int, int n) { redo_steps(n); },
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::entry_key, undo_help, nullptr}, no_help}},
    {ctrl('M'),
     enter_line,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::entry_key, "     RETURN  Enter the command line (or open an empty one).",
       nullptr},
      no_help}},
    {ctrl('J'),
     enter_line,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'a',
     row_column_menu,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'d',
     row_column_menu,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'i',
     row_column_menu,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'p',
     row_column_menu,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'s',
     row_column_menu,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'v',
     row_column_menu,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'z',
     row_column_menu,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {'/',
     [](int, int) { range_menu(); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {ctrl('T'),
     [](int, int) { toggle_menu(); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},

    {'Q',
     quit,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, quit_help, nullptr}, no_help}},
    {'q',
     quit,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, quit_help, nullptr}, no_help}},
    {ctrl('C'),
     quit,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, quit_help, nullptr}, no_help}},
    {ctrl('G'),
     abandon_line,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, abandon_help, nullptr}, no_help}},
    {KEY_ESC,
     [](int key, int) { editor_key(key); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, abandon_help, nullptr}, no_help}},
    {'?',
     [](int, int) { help(); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     ?         Help.", nullptr}, no_help}},
    {'!',
     [](int, int) { shell_escape(); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     !         Run a shell command (!! repeats the last one).", nullptr},
      no_help}},
    {'V',
     enlarge_chart,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     V         Show the chart kept under the sheet full screen; there",
       "               V puts it back under the sheet and q closes it."},
      no_help}},
    {ctrl('L'),
     [](int, int) { redraw_all(); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     ^L        Redraw the screen.", nullptr}, no_help}},
    {ctrl('R'),
     [](int, int) {
         // redraw_all also re-centres the window; the flag is cleared before the next key is
         // dispatched.
         show_value_cells = true;
         redraw_all();
     },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     ^R        Highlight the cells holding numbers, until the next key.",
       nullptr},
      no_help}},
    {ctrl('X'),
     [](int, int) {
         // Unlike ^R, repaints without re-centring the window.
         full_redraw++;
         show_formulas = true;
         term_repaint_all();
     },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     ^X        Highlight the cells holding formulas, until the next key.",
       nullptr},
      no_help}},
    {'@',
     recalculate_now,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     @         Recalculate now.", nullptr}, no_help}},
    {ctrl('V'),
     type_cell_name,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     ^V        Type the current cell's name into the command line.",
       nullptr},
      {help_place::editor_typing, typing_help, nullptr}}},
    {ctrl('W'),
     type_cell_formula,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     ^W        Type the current cell's formula into the command line.",
       nullptr},
      {help_place::editor_typing, typing_help, nullptr}}},
    {ctrl('A'),
     type_cell_value,
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::misc, "     ^A        Type the current cell's value into the command line.",
       nullptr},
      {help_place::editor_typing, typing_help, nullptr}}},
    // After ^A on the miscellaneous screen; its movement line is SPACE's.
    {ctrl('I'),
     tab,
     true,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {{help_place::move_sheet, space_tab_help, nullptr},
      {help_place::misc, "     TAB       Point at a range for the command line (see I).",
       nullptr}}},

    {ctrl('D'),
     [](int key, int) { editor_key(key); },
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    // Flow control, should the terminal pass it on.
    {ctrl('Q'),
     [](int, int) {},
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {ctrl('S'),
     [](int, int) {},
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
    {':',
     [](int, int) {},
     false,
     lock_rule::none,
     step_name::by_command,
     nullptr,
     {no_help, no_help}},
};
// Number of rows in sheet_keys.
const size_t sheet_key_count = sizeof sheet_keys / sizeof sheet_keys[0];

// Linear search; the first row with the key wins. nullptr when there is none.
const sheet_key *find_sheet_key(int key) {
    for (const sheet_key &k : sheet_keys)
        if (k.key == key) return &k;
    return nullptr;
}

namespace {

// The cells from the cursor's, count of them along its row or down its column.
void describe_run(const char *word, bool along_row, int count) {
    // Example: cursor row 3, column 1 with count 4 along the row describes row 3, columns 1 to 4.
    // Down the column it would be rows 3 to 6.
    int last_row = along_row ? cursor_row : cursor_row + count - 1;
    int last_col = along_row ? cursor_col + count - 1 : cursor_col;
    // A count running off the table is cut at the last row or column.
    if (last_row >= MAX_ROWS) last_row = MAX_ROWS - 1;
    if (last_col >= MAX_COLS) last_col = MAX_COLS - 1;
    journal_describe("%s %s", word, range_name(cursor_row, cursor_col, last_row, last_col));
}

// A step that changes nothing leaves no trace, so the name may be given before the key acts.
void name_step(const sheet_key &k, int count) {
    // by_command rows name their step themselves, if at all.
    switch (k.step) {
    case step_name::by_command: break;
    case step_name::cursor_cell: journal_describe("%s %s", k.step_word, cursor_name()); break;
    // x erases along the row when calc_order is BY_ROWS, else down the column, and its name
    // follows the same direction.
    case step_name::run_by_order: describe_run(k.step_word, calc_order == BY_ROWS, count); break;
    case step_name::run_along_row: describe_run(k.step_word, true, count); break;
    }
}

void run_sheet_key(const sheet_key &k, int key) {
    // Only rows marked refused are checked here; the '.' row is one, so a locked cursor cell opens
    // no number line.
    if (k.lock == lock_rule::refused && refuse_if_locked(cursor_row, cursor_col)) return;
    // Rows that take no count get 1, and the count still ends after the key because pending_count
    // was reset.
    int count = k.takes_count ? loop.count : 1;
    name_step(k, count);
    k.run(key, count);
}

bool is_count_digit(int key) {
    // Only ASCII digits can be counts.
    if (key > 127 || !isdigit(key)) return false;
    // Numeric mode: a digit continues a count already begun (typed digits or ^U); a bare digit
    // starts a number.
    if (numeric) return loop.count_state == 0 || loop.count_state == 1;
    // Otherwise a digit is a count, except with a line open and no count begun, when it is typed
    // into the line.
    return !(edit_pos >= 0 && loop.count_state < 0);
}

void count_digit(int digit) {
    // Appends the digit. Example: count 12 and digit 3 give 123. The test against (COUNT_LIMIT -
    // digit) / 10 keeps the result at COUNT_LIMIT without overflowing.
    if (loop.count_state == 0) {
        loop.pending_count =
            loop.count > (COUNT_LIMIT - digit) / 10 ? COUNT_LIMIT : loop.count * 10 + digit;
        loop.pending_state = 0;
    } else if (digit == 0) {
        cursor_col = 0; // the 0 key goes to column A
    } else {
        // A first nonzero digit, or one right after ^U, starts a new count.
        loop.pending_count = digit;
        loop.pending_state = 0;
    }
}

void dispatch(int key) {
    // The chart view, when it takes the key, gets it before anything else.
    if (chart_view_key(key)) return;
    // Control keys always go to the key table, line open or not. The message adds 64 to show the
    // letter, e.g. 26 shows ^Z.
    if (is_control_key(key)) {
        if (const sheet_key *k = find_sheet_key(key))
            run_sheet_key(*k, key);
        else
            show_message("No such command (^%c)", key + 64);
        return;
    }
    // Checked before the editor, so a count already begun keeps taking digits while a line is
    // open.
    if (is_count_digit(key)) {
        count_digit(key - '0');
        return;
    }
    if (edit_pos >= 0) {
        // ')' while pointing first puts the range in and moves the line's cursor to its end; the
        // ')' itself is then typed after it.
        if (key == ')' && range_selecting) {
            insert_pointed_range();
            range_selecting = false;
            edit_pos = static_cast<int>(strlen(input_line));
        }
        editor_key(key);
        return;
    }
    // Keys that open a command line are tried next, with the count.
    if (open_prompt_key(key, loop.count)) return;
    // A digit that is no count starts a number, as "." does.
    if (const sheet_key *k = find_sheet_key(key >= '0' && key <= '9' ? '.' : key))
        run_sheet_key(*k, key);
    else if (key < 128)
        show_message("No such command (%c)", key);
    // Bytes of non-ASCII text typed on the sheet have no command.
}

// A count or a command line being typed waits for its command before the sheet is brought up
// to date.
void recalculate_if_due() {
    // Recalculation waits while a count or a line is being typed. recalculate_when_due returning
    // true marks the values changed.
    if (loop.count_state < 0 && edit_pos < 0) {
        if (recalculate_when_due()) loop.values_changed = true;
    } else if (recalc_pending) {
        loop.values_changed = true;
    }
}

// A terminal that changed size is drawn again at once, with the window recounted.
void notice_resize() {
    if (term_lines() != loop.lines || term_cols() != loop.cols) {
        if (loop.lines != 0) {
            full_redraw++;
            term_repaint_all();
        }
        loop.lines = term_lines();
        loop.cols = term_cols();
    }
}

} // namespace

// The text is cut at INPUT_LINE_SIZE. The line's cursor goes to its end and the editor enters
// insert mode. number_entry is cleared, so callers that want it set it afterwards.
void prompt_with(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(input_line, INPUT_LINE_SIZE, format, args);
    va_end(args);
    edit_pos = static_cast<int>(strlen(input_line));
    number_entry = false;
    start_insert_mode();
}

// A cell holding neither a value nor a label counts as empty, as does no cell at all.
bool occupied(int row, int col) {
    const cell *p = cell_if_any(row, col);
    return p != nullptr && ((p->flags & HAS_VALUE) || p->label != nullptr);
}

bool keyboard_gone() {
    return loop.input_ended;
}

int read_key() {
    int key = term_getkey();
    // No more input: the ^G cancels whatever question is waiting, and input_ended makes
    // run_key_loop return.
    if (key == TERM_KEY_NONE) {
        // Whoever is waiting for an answer gets a cancel; the key loop then ends.
        loop.input_ended = true;
        return ctrl('G');
    }
    loop.input_ended = false;
    // Translation comes first, so codes above 255 that map to themselves come back whole.
    for (const key_translation &t : translations)
        if (t.from == key) return t.to;
    // Typed non-ASCII text comes as bytes 128-255 and must reach the line unchanged.
    if (key >= 0 && key < 256) return key;
    // Any other code keeps only its low seven bits, e.g. 0x1C1 becomes 0x41.
    return key & 0x7f;
}

// A resize redraws the sheet and then the question through draw_question, and waits again. Any
// other key is returned.
int read_answer_key(const std::function<void()> &draw_question) {
    for (;;) {
        int key = read_key();
        if (key != TERM_KEY_RESIZE) return key;
        full_redraw++;
        term_repaint_all();
        update_screen(false);
        draw_question();
        term_refresh();
    }
}

// Puts the loop state and the interface globals back to their defaults, count 1 with no count
// begun.
void reset_key_loop() {
    range_selecting = false;
    mark_row = mark_col = 0;
    show_value_cells = show_formulas = false;
    number_entry = false;
    last_shell_command[0] = '\0';
    loop = loop_state{};
}

void run_key_loop() {
    // Each run starts with no count and with input available; the rest of the loop state carries
    // over.
    loop.input_ended = false;
    loop.running = true;
    loop.count = 1;
    loop.count_state = -1;
    while (loop.running) {
        // Reset before every key so a key that does not set them ends the count; digits and ^U set
        // them.
        loop.pending_count = 1;
        loop.pending_state = -1;
        loop.keep_count = false;
        // Order per key: notice a resize, recalculate if due, update, refresh, then read.
        notice_resize();
        recalculate_if_due();
        update_screen(loop.values_changed);
        loop.values_changed = false;
        term_refresh();

        int key = read_key();
        // The ^G from ended input is not dispatched; the loop just returns.
        if (loop.input_ended) return;
        // A new size is drawn at the next update; a count or a line being typed goes on.
        if (key == TERM_KEY_RESIZE) {
            full_redraw++;
            term_repaint_all();
            continue;
        }
        int row, col;
        // The terminal cursor is put back where it was after the message line is cleared.
        term_get_cursor(row, col);
        clear_message();
        term_move(row, col);
        // Per-key display flags are cleared before the key acts, so ^R and ^X can set them again.
        parse_error_shown = false;
        show_value_cells = false;
        show_formulas = false;

        // One key action, or one command line entered, is one step of the undo history.
        journal_begin();
        dispatch(key);
        journal_end();
        // keep_count skips the copy, leaving the old count and state for the next key.
        if (!loop.keep_count) {
            loop.count = loop.pending_count;
            loop.count_state = loop.pending_state;
        }
    }
}

// The range runs from this anchor to wherever the cursor is when it is inserted.
void start_range_pointing() {
    range_selecting = true;
    range_anchor_row = cursor_row;
    range_anchor_col = cursor_col;
}

void pointed_range(int &row1, int &col1, int &row2, int &col2) {
    // The corners come from sorted_area, whichever side of the anchor the cursor ended on.
    area box = sorted_area(range_anchor_row, range_anchor_col, cursor_row, cursor_col);
    row1 = box.r1;
    col1 = box.c1;
    row2 = box.r2;
    col2 = box.c2;
}

void insert_pointed_range() {
    int r1, c1, r2, c2;
    pointed_range(r1, c1, r2, c2);
    // The range's name is typed at the line's cursor.
    insert_text(range_name(r1, c1, r2, c2));
}

void show_default_file(const char *name, const char *suffix) {
    char path[PATH_SIZE];
    // Name and suffix are bounded by PATH_SIZE, so a long name is cut rather than overrun.
    snprintf(path, sizeof path, "%s", name);
    append_suffix(path, sizeof path, suffix);
    show_message("Default file is \"%s\"", path);
}
