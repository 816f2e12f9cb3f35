// The screen update: scrolls the window so the cell cursor shows, draws the frame, the cells
// that need it, the cell cursor and its "<" marker, and the top line. A full redraw happens
// only when asked for; otherwise just the cells flagged CHANGED are drawn again.
#include "ui/screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "edit/decompile.h"
#include "eval/eval.h"
#include "io/numfmt.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "model/text_width.h"
#include "ui/chart_view.h"
#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/startup.h"
#include "ui/term.h"

int shown_cols = 0, shown_rows = 0;

namespace {

constexpr int SHEET_TOP = 3; // first screen line of sheet rows
// The row numbers take the screen columns before sheet_left, where the cells start: four
// columns, or as many as the longest row number shown has digits.
int sheet_left = 4;
int row_digits = 3;

// What the last updates left on the screen, which the next one builds on.
struct screen_state {
    int last_cursor_col_seen = -1, last_cursor_row_seen = -1;
    // Where the cell cursor was drawn, for taking its highlight and marker away next time.
    int cursor_line = -1, cursor_screen_col = -1, cursor_drawn_col = -1;
    int saved_under_marker = ' ';
    // The marker is taken off by writing back the character it hid, which only works for ASCII:
    // a character of several bytes, with its marks, or a wide one whose half the marker blanked
    // is not given back whole. Set when the marker lies over such text: the next update then
    // draws the sheet afresh.
    bool cursor_over_non_ascii = false;
    // Cells drawn in standout by the last update; they must all be drawn plainly again.
    int standout_drawn = 0;
    // Set when the command line ran over line 0 onto the lines below: they must be drawn again
    // once the line is gone.
    bool top_line_overflowed = false;
};
screen_state drawn;

// The whole of text as the screen shows it.
std::string shown_text(const char *text) {
    std::string out;
    size_t bytes = strlen(text);
    append_shown(out, text, bytes, shown_columns(text, bytes));
    return out;
}

// Appends a pattern repeated character by character until `columns` columns are full. A
// pattern of marks alone takes no room: the columns stay blank.
void append_repeated(std::string &out, const char *pattern, int columns) {
    size_t bytes = strlen(pattern);
    if (shown_columns(pattern, bytes) == 0) {
        out.append(static_cast<size_t>(columns), ' ');
        return;
    }
    for (size_t i = 0, one = 0; columns > 0; i = (i + one) % bytes) {
        one = static_cast<size_t>(next_char(pattern + i, bytes - i).bytes);
        columns -= append_shown(out, pattern + i, one, columns);
    }
}

// Writes text at (line, column), cut at the next-to-last screen column so that nothing
// wraps onto the next line or scrolls the screen.
void put_clipped(int line, int column, const char *text, int length) {
    int room = term_cols() - 1 - column;
    if (line < 0 || line >= term_lines() || room <= 0) return;
    std::string shown;
    append_shown(shown, text, static_cast<size_t>(length), room);
    term_move(line, column);
    term_addstr(shown.c_str());
}

void put_clipped(int line, int column, const std::string &text) {
    put_clipped(line, column, text.data(), static_cast<int>(text.size()));
}

// Re-adds `length` characters at (line, column) with the current attributes, so they show
// highlighted when standout is on and plain when it is off.
void repaint_span(int column, int line, int length) {
    int room = term_cols() - 1 - column;
    if (length > room) length = room;
    if (length > 0) term_restyle(line, column, length);
}

int count_shown_cols() {
    int cols = term_cols();
    if (first_shown_col >= table_cols || column_width[first_shown_col] + sheet_left >= cols - 1)
        return first_shown_col < table_cols ? 1 : 0; // one column wider than the screen
    int count = 0, x = sheet_left, c = first_shown_col;
    do {
        count++;
        if (!column_hidden[c]) x += column_width[c];
        c++;
    } while (c < table_cols && x + column_width[c] < cols - 1);
    return count;
}

int count_shown_rows() {
    int lines = sheet_screen_lines(), count = 0, used = SHEET_TOP;
    if (lines <= SHEET_TOP) return first_shown_row < table_rows ? 1 : 0;
    for (int r = first_shown_row; r < table_rows; r++) {
        count++;
        if (!row_hidden[r]) used++;
        if (used >= lines) break;
    }
    return count;
}

void scroll_columns() {
    while (column_hidden[cursor_col] && cursor_col < table_cols - 1)
        cursor_col++;
    if (cursor_col >= first_shown_col) shown_cols = count_shown_cols();
    while (cursor_col > first_shown_col + shown_cols - 1 || cursor_col < first_shown_col) {
        full_redraw++;
        if (cursor_col == first_shown_col - 1) {
            first_shown_col--;
        } else if (cursor_col == first_shown_col + shown_cols) {
            first_shown_col++;
        } else {
            // A jump: put the cursor column in the middle of the screen.
            int space = (term_cols() - (column_width[cursor_col] + sheet_left)) / 2 + sheet_left;
            first_shown_col = cursor_col;
            for (int b = cursor_col - 1; b >= 0 && space - column_width[b] > sheet_left; b--) {
                first_shown_col--;
                if (!column_hidden[b]) space -= column_width[b];
            }
        }
        shown_cols = count_shown_cols();
    }
    drawn.last_cursor_col_seen = cursor_col;
}

void scroll_rows() {
    while (row_hidden[cursor_row] && cursor_row < table_rows - 1)
        cursor_row++;
    if (cursor_row >= first_shown_row) shown_rows = count_shown_rows();
    while (cursor_row > first_shown_row + shown_rows - 1 || cursor_row < first_shown_row) {
        full_redraw++;
        if (cursor_row == first_shown_row - 1) {
            first_shown_row--;
        } else if (cursor_row == first_shown_row + shown_rows) {
            first_shown_row++;
        } else {
            int left = (sheet_screen_lines() - SHEET_TOP) / 2 + SHEET_TOP;
            first_shown_row = cursor_row;
            for (int b = cursor_row - 1; b >= 0 && left - 1 > 3; b--) {
                first_shown_row--;
                if (!row_hidden[b]) left--;
            }
        }
        shown_rows = count_shown_rows();
    }
    drawn.last_cursor_row_seen = cursor_row;
}

// Sizes the row-number field for the rows now in the window: its width is that of the
// longest number shown, and never less than four columns. True when it changed.
bool size_row_field(int last_row) {
    int last = last_row < table_rows ? last_row : table_rows - 1;
    while (last > first_shown_row && row_hidden[last])
        last--;
    int longest = 1;
    for (int n = last; n >= 10; n /= 10)
        longest++;
    int digits = table_rows > 999 ? 4 : 3;
    if (longest > digits) digits = longest;
    int left = digits > 4 ? digits : 4;
    row_digits = digits;
    if (left == sheet_left) return false;
    sheet_left = left;
    return true;
}

void draw_frame(int last_row, int last_col) {
    term_move(2, 0);
    term_clrtobot();
    term_standout(true);
    int digits = row_digits;
    char buf[32];
    int line = SHEET_TOP;
    for (int r = first_shown_row; r <= last_row && line < sheet_screen_lines(); r++) {
        if (row_hidden[r]) continue;
        snprintf(buf, sizeof buf, "%-*d", digits, r);
        put_clipped(line++, 0, buf, static_cast<int>(strlen(buf)));
    }
    put_clipped(2, 0, std::string(static_cast<size_t>(sheet_left), ' '));
    int x = sheet_left;
    for (int c = first_shown_col; c <= last_col; c++) {
        if (column_hidden[c]) continue;
        int width = column_width[c], half = width / 2;
        std::string heading;
        if (half == 0) {
            heading = column_name(c);
        } else {
            heading.assign(half, ' ');
            heading += column_name(c);
            if (static_cast<int>(heading.size()) < width) heading.resize(width, ' ');
        }
        put_clipped(2, x, heading);
        x += width;
    }
    term_standout(false);
}

bool in_rectangle(int row, int col, int r1, int c1, int r2, int c2) {
    return row >= r1 && row <= r2 && col >= c1 && col <= c2;
}

// A cell's number as the column or its own picture shows it; null when it does not fit.
const char *formatted_value(const cell *p, int col, char *buf, int size) {
    buf[0] = '\0';
    const char *format = cell_format(p);
    bool ok = format != nullptr ? format_picture(format, p->value, buf, size)
                                : format_column_value(column_format_kind[col], column_width[col],
                                                      column_precision[col], p->value, buf, size);
    return ok ? buf : nullptr;
}

// Draws a label at (line, screen_column) for the cell at (row, column), overflowing into
// empty neighbours up to last_shown_col. Returns the next column to draw in next_column and
// the screen width used in field_width.
void draw_label(const char *text, int flags, bool has_value, int row, int column, int &next_column,
                int last_shown_col, int &field_width, int line, int screen_column) {
    int own_width = column_width[column];
    bool fill = text[0] == '\\' && text[1] != '\0';
    int length = fill ? own_width : shown_columns(text);
    field_width = own_width;
    next_column = column + 1;
    while (length > field_width) {
        if (next_column > last_shown_col || occupied(row, next_column)) {
            length = field_width;
            break;
        }
        if (!column_hidden[next_column]) field_width += column_width[next_column];
        next_column++;
    }
    int start;
    if (flags & FLUSH_LEFT)
        start = 0;
    else if (flags & CENTRED)
        start = length < own_width ? (field_width - length) / 2 : 0;
    else
        start = field_width - length;
    std::string field(start, ' ');
    if (fill) {
        append_repeated(field, text + 1, length);
    } else {
        append_shown(field, text, strlen(text), length);
    }
    int shown = start + length;
    if (!(has_value && field_width == own_width) && shown < field_width)
        field.append(field_width - shown, ' ');
    put_clipped(line, screen_column, field);
}

// Draws one cell record; returns the next column to draw and the screen width used.
void draw_cell(cell *p, int row, int col, int last_col, int line, int x, bool standout, int &next,
               int &field) {
    int width = column_width[col];
    next = col + 1;
    field = width;
    if (p->error_kind != NO_ERROR) {
        // The marker is cut or padded on the left to exactly the column's width.
        std::string text(p->error_kind == ERROR ? "ERROR" : "INVALID");
        if (static_cast<int>(text.size()) > width) text.resize(width);
        text.insert(0, width - text.size(), ' ');
        put_clipped(line, x, text);
        return;
    }
    if (show_formulas && p->expression != nullptr) {
        std::string text = formula_text(row, col);
        draw_label(text.c_str(), 0, false, row, col, next, last_col, field, line, x);
        return;
    }
    bool drew = false;
    if (p->flags & HAS_VALUE) {
        char buf[1024];
        const char *text = formatted_value(p, col, buf, sizeof buf);
        int length = text ? shown_columns(text) : width + 1;
        std::string shown =
            length > width ? std::string(width, '*') : std::string(width - length, ' ') + text;
        put_clipped(line, x, shown);
        drew = true;
    }
    if (p->label != nullptr) {
        draw_label(p->label, p->flags & (FLUSH_LEFT | CENTRED), (p->flags & HAS_VALUE) != 0, row,
                   col, next, last_col, field, line, x);
        drew = true;
    }
    if (!drew && standout) put_clipped(line, x, std::string(width, ' '));
}

bool standout_cell(const cell *p, int row, int col, int r1, int c1, int r2, int c2) {
    if (show_value_cells && p != nullptr && (p->flags & HAS_VALUE) &&
        ((p->flags & STRING_FORMULA) || p->expression == nullptr))
        return true;
    if (show_formulas && p != nullptr && p->expression != nullptr) return true;
    return range_selecting && !show_value_cells && !show_formulas &&
           in_rectangle(row, col, r1, c1, r2, c2);
}

// Blanks a cell's column and the empty columns after it up to the next occupied one: all that
// its text can have spilled over when it was drawn before.
void blank_spill(int row, int col, int last_col, int line, int x) {
    int width = column_width[col];
    for (int c = col + 1; c <= last_col && !occupied(row, c); c++)
        if (!column_hidden[c]) width += column_width[c];
    put_clipped(line, x, std::string(width, ' '));
}

// The last occupied cell left of the one being drawn that this update has not drawn again: its
// label may have spilled over the empty cells after it.
struct spill_source {
    int col = -1, x = 0;
};

// A cell drawn again on its own, without a full redraw, can have gained or lost text that
// took or gave up room: what it or a label on its left spilled over it and over its empty
// neighbours may no longer belong there. That stretch is blanked and the label drawn again.
void clear_stale_spill(int row, int col, int last_col, int line, int x, const spill_source &left) {
    blank_spill(row, col, last_col, line, x);
    if (left.col < 0) return;
    cell *source = cell_if_any(row, left.col);
    if (source->label == nullptr) return;
    int next, field;
    draw_cell(source, row, left.col, last_col, line, left.x, false, next, field);
}

void draw_cells(bool values_changed, int last_row, int last_col, int r1, int c1, int r2, int c2) {
    if (!range_selecting && !values_changed && !full_redraw && !drawn.standout_drawn) return;
    if (drawn.standout_drawn) {
        full_redraw = 1;
        drawn.standout_drawn = 0;
    }
    int line = SHEET_TOP;
    for (int row = first_shown_row; row <= last_row; row++) {
        if (row_hidden[row]) continue;
        int x = sheet_left;
        spill_source left;
        for (int col = first_shown_col; col <= last_col;) {
            if (column_hidden[col]) {
                col++;
                continue;
            }
            int width = column_width[col];
            cell *p = cell_if_any(row, col);
            bool standout = standout_cell(p, row, col, r1, c1, r2, c2);
            if (standout) {
                term_standout(true);
                drawn.standout_drawn++;
                if (p == nullptr) {
                    put_clipped(line, x, std::string(width, ' '));
                    term_standout(false);
                    x += width;
                    col++;
                    continue;
                }
            }
            int next = col + 1, field = width;
            bool redrawn = p != nullptr && ((p->flags & CHANGED) || full_redraw || standout);
            if (redrawn) {
                // A highlighted cell stays marked so that it is drawn plainly next time.
                if (standout)
                    p->flags |= CHANGED;
                else
                    p->flags &= ~CHANGED;
                if (!full_redraw && !standout &&
                    (occupied(row, col) || (p->flags & STRING_FORMULA)))
                    clear_stale_spill(row, col, last_col, line, x, left);
                draw_cell(p, row, col, last_col, line, x, standout, next, field);
            }
            if (standout) term_standout(false);
            if (occupied(row, col)) left = redrawn ? spill_source{} : spill_source{col, x};
            x += field;
            col = next;
        }
        line++;
    }
}

char alignment_mark(const cell *p) {
    if (p->flags & CENTRED) return '|';
    if (p->flags & FLUSH_LEFT) return '<';
    return '>';
}

std::string cell_summary() {
    char buf[128];
    std::string text;
    snprintf(buf, sizeof buf, "%s%d ", column_name(cursor_col), cursor_row);
    text += buf;
    cell *p = cell_if_any(cursor_row, cursor_col);
    if (p != nullptr && cell_format(p) != nullptr) {
        text += "(";
        text += cell_format(p);
        text += ") ";
    } else {
        snprintf(buf, sizeof buf, "(%d %d %d) ", column_width[cursor_col],
                 column_precision[cursor_col], column_format_kind[cursor_col]);
        text += buf;
    }
    bool wrote = false;
    if (p != nullptr) {
        std::string formula;
        if (p->expression != nullptr) formula = formula_text(cursor_row, cursor_col);
        if (p->expression != nullptr && (p->flags & STRING_FORMULA)) {
            text += alignment_mark(p);
            text += "{" + formula + "} ";
            wrote = true;
        } else if (p->label != nullptr) {
            text += alignment_mark(p);
            text += "\"";
            text += p->label;
            text += "\" ";
            wrote = true;
        }
        if (p->flags & HAS_VALUE) {
            text += "[";
            if (p->expression != nullptr && !(p->flags & STRING_FORMULA)) {
                text += formula;
            } else {
                snprintf(buf, sizeof buf, "%.13g", p->value);
                text += buf;
            }
            text += "]";
            wrote = true;
        }
    }
    if (!wrote) text += "[]";
    if (p != nullptr && (p->flags & LOCKED)) text += " locked";
    return text;
}

void draw_top_line(int marker_line, int marker_col) {
    term_move(0, 0);
    term_clrtoeol();
    if (edit_pos >= 0) {
        int cols = term_cols();
        char mode[4] = {editor_mode_char(), '>', ' ', '\0'};
        term_addstr(mode);
        term_addstr(shown_text(input_line).c_str());
        if (shown_columns(input_line) + 3 >= cols) drawn.top_line_overflowed = true;
        int at = 3 + shown_columns(input_line, static_cast<size_t>(edit_pos));
        term_move(at / cols, at % cols);
    } else if (toprow) {
        put_clipped(0, 0, cell_summary());
        term_move(marker_line, marker_col);
    }
    if (welcome_message[0] != '\0') {
        term_move(0, 0);
        term_clrtoeol();
        term_addstr(shown_text(welcome_message).c_str());
        welcome_message[0] = '\0';
        term_move(marker_line, marker_col);
    }
}

// Takes the cell cursor's highlight and "<" marker off where the last update drew them. Over
// non-ASCII text they cannot be written back, so the sheet is drawn afresh instead.
void take_cursor_off() {
    if (full_redraw || drawn.cursor_line < 0) return;
    if (drawn.cursor_over_non_ascii) {
        full_redraw++;
        return;
    }
    if (cellcur) remove_cursor_highlight();
    int marker = drawn.cursor_screen_col + column_width[drawn.cursor_drawn_col];
    if (term_char_at(drawn.cursor_line, marker, nullptr) == '<') {
        term_move(drawn.cursor_line, marker);
        term_addch(drawn.saved_under_marker);
    }
}

// Where the cell cursor is drawn in the window as it now stands.
void place_cursor() {
    int line = SHEET_TOP, x = sheet_left;
    for (int r = first_shown_row; r < cursor_row; r++)
        if (!row_hidden[r]) line++;
    for (int c = first_shown_col; c < cursor_col; c++)
        if (!column_hidden[c]) x += column_width[c];
    drawn.cursor_line = line;
    drawn.cursor_screen_col = x;
    drawn.cursor_drawn_col = cursor_col;
}

// Highlights the cursor cell and writes the "<" marker after it. Returns the column where the
// screen cursor rests: on the marker, or the last column when the marker is off the screen.
int draw_cell_cursor() {
    int line = drawn.cursor_line, x = drawn.cursor_screen_col;
    int width = column_width[cursor_col];
    // The marker hides the character under it; one that is not ASCII is restored by drawing
    // the sheet again.
    drawn.cursor_over_non_ascii =
        x + width < term_cols() - 1 && term_char_at(line, x + width, nullptr) >= 128;
    if (cellcur && !show_value_cells && !show_formulas) {
        term_standout(true);
        repaint_span(x, line, width);
        term_standout(false);
    }
    int marker = x + width;
    if (marker >= term_cols() - 1) return term_cols() - 1;
    drawn.saved_under_marker = term_char_at(line, marker, nullptr);
    term_move(line, marker);
    term_addch('<');
    return marker;
}

} // namespace

int append_shown(std::string &out, const char *text, size_t bytes, int columns) {
    int used = 0;
    for (size_t i = 0; i < bytes;) {
        text_char c = next_char(text + i, bytes - i);
        shown_char shown = shown_form(text + i, c);
        if (used + shown.width > columns) {
            out.append(static_cast<size_t>(columns - used), ' ');
            return columns;
        }
        out.append(shown.bytes, static_cast<size_t>(shown.length));
        used += shown.width;
        i += static_cast<size_t>(c.bytes);
    }
    return used;
}

std::string formula_text(int row, int col) {
    char text[INPUT_LINE_SIZE];
    cell_formula_into(text, sizeof text, row, col);
    return text;
}

void remove_cursor_highlight() {
    if (drawn.cursor_line < 0 || drawn.cursor_drawn_col < 0 || drawn.cursor_drawn_col >= table_cols)
        return;
    term_standout(false);
    repaint_span(drawn.cursor_screen_col, drawn.cursor_line, column_width[drawn.cursor_drawn_col]);
}

void reset_screen() {
    shown_cols = shown_rows = 0;
    drawn = screen_state{};
}

void update_screen(bool values_changed) {
    // A sheet replaced by a smaller one may leave the cursor or the window outside it.
    if (cursor_row >= table_rows) cursor_row = table_rows - 1;
    if (cursor_col >= table_cols) cursor_col = table_cols - 1;
    if (first_shown_row >= table_rows) first_shown_row = 0;
    if (first_shown_col >= table_cols) first_shown_col = 0;
    if (drawn.cursor_drawn_col >= table_cols) drawn.cursor_line = -1;
    if (drawn.top_line_overflowed && edit_pos < 0) {
        drawn.top_line_overflowed = false;
        full_redraw++;
    }
    // A chart opened, moved or closed leaves the sheet a new room.
    if (chart_moved()) full_redraw++;
    if (chart_fills_screen()) {
        if (chart_due(full_redraw != 0)) draw_chart_view();
        full_redraw = 0;
        return;
    }
    if (cursor_col != drawn.last_cursor_col_seen || full_redraw) scroll_columns();
    if (cursor_row != drawn.last_cursor_row_seen || full_redraw) scroll_rows();
    if (size_row_field(first_shown_row + shown_rows - 1)) {
        // The cells start elsewhere: as many columns may no longer fit.
        full_redraw++;
        scroll_columns();
    }
    int last_col = first_shown_col + shown_cols - 1;
    int last_row = first_shown_row + shown_rows - 1;

    take_cursor_off();
    place_cursor();

    if (full_redraw || drawn.standout_drawn) draw_frame(last_row, last_col);

    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (range_selecting) {
        pointed_range(r1, c1, r2, c2);
        if (toprow) show_message("Default range:  %s", range_name(r1, c1, r2, c2));
    }
    // Before the cells are drawn, which takes their CHANGED marks off; a frame drawn again has
    // cleared the chart too.
    bool chart_now = chart_due(full_redraw != 0 || drawn.standout_drawn != 0);
    draw_cells(values_changed, last_row, last_col, r1, c1, r2, c2);
    if (chart_now) draw_chart_view();
    draw_top_line(drawn.cursor_line, draw_cell_cursor());
    full_redraw = 0;
}
