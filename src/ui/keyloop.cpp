// The key loop and its dispatcher: recalculate when due, update the screen, read a key and
// act on it. Keys move the cursor, act on cells at once, or start a command line that the
// line editor completes; a count typed first repeats or scales the next command.
#include "ui/keyloop.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "edit/decompile.h"
#include "edit/undo.h"
#include "eval/depend.h"
#include "eval/recalc.h"
#include "io/files.h"
#include "lang/parse.h"
#include "model/area.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"
#include "ui/help.h"
#include "ui/line_editor.h"
#include "ui/menus.h"
#include "ui/motion.h"
#include "ui/prompt_keys.h"
#include "ui/screen.h"
#include "ui/term.h"

bool range_selecting = false;
int mark_row = 0, mark_col = 0;
bool show_value_cells = false;
bool show_formulas = false;
bool number_entry = false;
char last_shell_command[160];

namespace {

// A count larger than this is kept at it: no motion or command needs more, and the
// arithmetic on it cannot overflow.
constexpr int COUNT_LIMIT = 99999999;

// State of the loop between keys.
struct loop_state {
    int count = 1;
    int count_state = -1; // -1 none, 0 digits being typed, 1 just multiplied by ctrl-U
    int pending_count = 1;
    int pending_state = -1;
    bool keep_count = false; // the key leaves the count as it was
    bool values_changed = false;
    bool running = true;
    int lines = 0, cols = 0;  // screen size at the last update
    bool input_ended = false; // no key can be read any more
};

loop_state loop;

struct key_translation {
    int from, to;
};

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

void redraw_all() {
    full_redraw++;
    term_repaint_all();
    int half = (term_lines() - 3) / 2;
    if (cursor_row > half) first_shown_row = cursor_row - half;
}

void after_new_line() {
    switch (craction) {
    case CR_DOWN:
        if (rowlimit >= 0 && cursor_row >= rowlimit) {
            forward_cols(1);
            cursor_row = 0;
        } else {
            forward_rows(1);
        }
        break;
    case CR_RIGHT:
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
    if (number_entry && edit_pos >= 0) editor_key(KEY_CTRL_M);
    number_entry = false;
}

void control_key(int key) {
    int count = loop.count;
    switch (key) {
    case ctrl('A'): {
        cell *p = cell_if_any(cursor_row, cursor_col);
        if (edit_pos > 0 && p != nullptr && (p->flags & HAS_VALUE)) {
            char buf[512];
            snprintf(buf, sizeof buf, "%.*f", column_precision[cursor_col], p->value);
            insert_text(buf);
        }
        break;
    }
    case ctrl('B'):
        enter_number_first();
        back_cols(count);
        break;
    case ctrl('C'): loop.running = false; break;
    case ctrl('D'): editor_key(key); break;
    case ctrl('E'): end_of_block(); break;
    case ctrl('F'):
        enter_number_first();
        forward_cols(count);
        break;
    case ctrl('G'):
        range_selecting = false;
        number_entry = false;
        edit_pos = -1;
        clear_message();
        break;
    case ctrl('H'):
    case KEY_DEL:
        if (edit_pos >= 0)
            editor_key(KEY_CTRL_H);
        else
            back_cols(count);
        break;
    case ctrl('I'):
        if (edit_pos < 0) {
            forward_cols(count);
        } else if (!range_selecting) {
            start_range_pointing();
            edit_pos = static_cast<int>(strlen(input_line));
        } else {
            insert_pointed_range();
            insert_text(" ");
            range_selecting = false;
        }
        break;
    case ctrl('J'):
    case ctrl('M'):
        number_entry = false;
        editor_key(KEY_CTRL_M);
        after_new_line();
        break;
    case ctrl('L'): redraw_all(); break;
    case ctrl('N'):
        enter_number_first();
        forward_rows(count);
        break;
    case ctrl('P'):
        enter_number_first();
        back_rows(count);
        break;
    case ctrl('Q'):
    case ctrl('S'): break;
    case ctrl('R'):
        show_value_cells = true;
        redraw_all();
        break;
    case ctrl('T'): toggle_menu(); break;
    case ctrl('U'):
        loop.pending_count = count > COUNT_LIMIT / 4 ? COUNT_LIMIT : count * 4;
        loop.pending_state = 1;
        break;
    case ctrl('V'):
        if (edit_pos > 0) insert_text(cursor_name());
        break;
    case ctrl('W'):
        if (edit_pos > 0) insert_text(formula_text(cursor_row, cursor_col).c_str());
        break;
    case ctrl('X'):
        full_redraw++;
        show_formulas = true;
        term_repaint_all();
        break;
    case KEY_ESC: editor_key(key); break;
    default: show_message("No such command (^%c)", key + 64); break;
    }
}

// "+" and "-" on the sheet add or subtract the count from the cursor cell's number.
void increment(int key) {
    cell *p = cell_if_any(cursor_row, cursor_col);
    if (p == nullptr) {
        loop.keep_count = true;
        return;
    }
    if (p->expression != nullptr && !(p->flags & STRING_FORMULA)) {
        show_message("Can't increment/decrement a formula\n");
        loop.keep_count = true;
        return;
    }
    // A locked cell keeps its number like any other change to it.
    if (refuse_if_locked(cursor_row, cursor_col)) return;
    full_redraw++;
    sheet_modified++;
    journal_describe("let %s", cursor_name());
    journal_cell(p);
    p->value += key == '+' ? loop.count : -loop.count;
    depend_cell_changed(cursor_row, cursor_col);
}

// w: count times to the next cell holding a value or a label, in row order.
void next_filled_cell(int count) {
    int row = cursor_row, col = cursor_col;
    while (count-- > 0) {
        for (;;) {
            if (++col >= table_cols) {
                col = 0;
                if (++row >= table_rows) {
                    show_message("At end of table");
                    return;
                }
            }
            if (row_hidden[row]) {
                col = table_cols - 1;
                continue;
            }
            if (!column_hidden[col] && occupied(row, col)) break;
        }
        cursor_row = row;
        cursor_col = col;
    }
}

// b: count times to the previous such cell, wrapping to the end of the row above.
void previous_filled_cell(int count) {
    int row = cursor_row, col = cursor_col;
    while (count-- > 0) {
        for (;;) {
            if (--col < 0) {
                col = table_cols - 1;
                if (--row < 0) {
                    show_message("At start of table");
                    return;
                }
            }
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

// Keys that start a command line for the cursor cell do nothing on a locked cell.
bool locked_here() {
    return refuse_if_locked(cursor_row, cursor_col);
}

void sheet_key(int key) {
    int count = loop.count;
    if (open_prompt_key(key, count)) return;
    switch (key) {
    case ' ':
    case 'l': forward_cols(count); break;
    case 'h': back_cols(count); break;
    case 'j': forward_rows(count); break;
    case 'k': back_rows(count); break;
    case TERM_KEY_HOME:
        cursor_row = cursor_col = 0;
        full_redraw++;
        break;
    case '^': cursor_row = 0; break;
    case '#':
        cursor_row = table_rows - 1;
        while (cursor_row > 0 && !occupied(cursor_row, cursor_col))
            cursor_row--;
        break;
    case '$':
        cursor_col = table_cols - 1;
        while (cursor_col > 0 && !occupied(cursor_row, cursor_col))
            cursor_col--;
        break;
    case 'w': next_filled_cell(count); break;
    case 'b': previous_filled_cell(count); break;
    case 'H': back_cols(cursor_col - first_shown_col + 2); break;
    case 'L': forward_cols(shown_cols - (cursor_col - first_shown_col) + 1); break;
    case 'J':
    case TERM_KEY_NPAGE: forward_rows(term_lines() - (cursor_row - first_shown_row) - 2); break;
    case 'K':
    case TERM_KEY_PPAGE: back_rows(cursor_row - first_shown_row + 4); break;
    case '/': range_menu(); break;
    case 'a':
    case 'd':
    case 'i':
    case 'p':
    case 's':
    case 'v':
    case 'z': row_column_menu(key, count); break;
    case 'x': clear_cells(count); break;
    case 'm':
        mark_row = cursor_row;
        mark_col = cursor_col;
        break;
    case 'c': copy_from_mark(count); break;
    case 'u': undo_steps(count); break;
    case 'U': redo_steps(count); break;
    case '@':
        depend_mark_all();
        recalc_all();
        recalc_pending = 0;
        loop.values_changed = true;
        break;
    case '?': help(); break;
    case '!': shell_escape(); break;
    case 'q':
    case 'Q': loop.running = false; break;
    case ':': break;
    default:
        if ((key >= '0' && key <= '9') || key == '.' || (numeric && (key == '+' || key == '-'))) {
            if (!locked_here()) {
                prompt_with("let %s = %c", cursor_name(), key);
                number_entry = true;
            }
        } else if (key < 128) {
            show_message("No such command (%c)", key);
        }
        // Bytes of non-ASCII text typed on the sheet have no command.
        break;
    }
}

bool is_count_digit(int key) {
    if (key > 127 || !isdigit(key)) return false;
    if (numeric) return loop.count_state == 0 || loop.count_state == 1;
    return !(edit_pos >= 0 && loop.count_state < 0);
}

void count_digit(int digit) {
    if (loop.count_state == 0) {
        loop.pending_count =
            loop.count > (COUNT_LIMIT - digit) / 10 ? COUNT_LIMIT : loop.count * 10 + digit;
        loop.pending_state = 0;
    } else if (digit == 0) {
        cursor_col = 0; // the 0 key goes to column A
    } else {
        loop.pending_count = digit;
        loop.pending_state = 0;
    }
}

void dispatch(int key) {
    if (key < 128 && (key < 32 || key == KEY_DEL)) {
        control_key(key);
        return;
    }
    if (is_count_digit(key)) {
        count_digit(key - '0');
        return;
    }
    if (edit_pos >= 0) {
        if (key == ')' && range_selecting) {
            insert_pointed_range();
            range_selecting = false;
            edit_pos = static_cast<int>(strlen(input_line));
        }
        editor_key(key);
        return;
    }
    if (!numeric && (key == '+' || key == '-')) {
        increment(key);
        return;
    }
    sheet_key(key);
}

void recalculate_if_due() {
    if (loop.count_state < 0 && edit_pos < 0 && autocalc && (recalc_pending || full_redraw)) {
        recalc_all();
        if (recalc_pending) loop.values_changed = true;
        recalc_pending = 0;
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

void prompt_with(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(input_line, INPUT_LINE_SIZE, format, args);
    va_end(args);
    edit_pos = static_cast<int>(strlen(input_line));
    number_entry = false;
    start_insert_mode();
}

bool occupied(int row, int col) {
    const cell *p = cell_if_any(row, col);
    return p != nullptr && ((p->flags & HAS_VALUE) || p->label != nullptr);
}

bool keyboard_gone() {
    return loop.input_ended;
}

int read_key() {
    int key = term_getkey();
    if (key == TERM_KEY_NONE) {
        // Whoever is waiting for an answer gets a cancel; the key loop then ends.
        loop.input_ended = true;
        return ctrl('G');
    }
    loop.input_ended = false;
    for (const key_translation &t : translations)
        if (t.from == key) return t.to;
    // Typed non-ASCII text comes as bytes 128-255 and must reach the line unchanged.
    if (key >= 0 && key < 256) return key;
    return key & 0x7f;
}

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

void reset_key_loop() {
    range_selecting = false;
    mark_row = mark_col = 0;
    show_value_cells = show_formulas = false;
    number_entry = false;
    last_shell_command[0] = '\0';
    loop = loop_state{};
}

void run_key_loop() {
    loop.input_ended = false;
    loop.running = true;
    loop.count = 1;
    loop.count_state = -1;
    while (loop.running) {
        loop.pending_count = 1;
        loop.pending_state = -1;
        loop.keep_count = false;
        notice_resize();
        recalculate_if_due();
        update_screen(loop.values_changed);
        loop.values_changed = false;
        term_refresh();

        int key = read_key();
        if (loop.input_ended) return;
        // A new size is drawn at the next update; a count or a line being typed goes on.
        if (key == TERM_KEY_RESIZE) {
            full_redraw++;
            term_repaint_all();
            continue;
        }
        int row, col;
        term_get_cursor(row, col);
        clear_message();
        term_move(row, col);
        parse_error_shown = false;
        show_value_cells = false;
        show_formulas = false;

        // One key action, or one command line entered, is one step of the undo history.
        journal_begin();
        dispatch(key);
        journal_end();
        if (!loop.keep_count) {
            loop.count = loop.pending_count;
            loop.count_state = loop.pending_state;
        }
    }
}

void start_range_pointing() {
    range_selecting = true;
    range_anchor_row = cursor_row;
    range_anchor_col = cursor_col;
}

void pointed_range(int &row1, int &col1, int &row2, int &col2) {
    area box = sorted_area(range_anchor_row, range_anchor_col, cursor_row, cursor_col);
    row1 = box.r1;
    col1 = box.c1;
    row2 = box.r2;
    col2 = box.c2;
}

void insert_pointed_range() {
    int r1, c1, r2, c2;
    pointed_range(r1, c1, r2, c2);
    insert_text(range_name(r1, c1, r2, c2));
}

void show_default_file(const char *name, const char *suffix) {
    char path[PATH_SIZE];
    snprintf(path, sizeof path, "%s", name);
    append_suffix(path, sizeof path, suffix);
    show_message("Default file is \"%s\"", path);
}
