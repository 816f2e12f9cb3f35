// Row and column operations. Rows and columns move through the cell table's shifts; every
// moved record gets its new row or column, so formulas keep naming the cells they named.
// Removed cells go to the deleted-cell list, from which the pull commands bring them back.
#include "edit/rowcol.h"

#include <cstdio>
#include <cstring>

#include "edit/cell_commands.h"
#include "edit/decompile.h"
#include "eval/depend.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"
#include "model/references.h"

namespace {

int last_record_col() {
    return max_used_col < table_cols ? max_used_col : table_cols - 1;
}

// n empty rows at r: the rows from r on move down. Every new row takes the hidden flag of the
// row that was at r. Rows pushed past the last one may hold empty records alone (references
// to them stay on the last row); 0 when a cell that holds something would be pushed off.
int open_rows(int r, int n) {
    if (r < 0) r = 0;
    if (n < 1) return 1;
    if (static_cast<long>(r) + n > MAX_ROWS) {
        show_message("The table can't be any longer");
        return 0;
    }
    int old_max = max_used_row > r ? max_used_row : r;
    int drop_from = MAX_ROWS - n > r ? MAX_ROWS - n : r;
    bool dropping = old_max >= drop_from;
    int kept = deleted_cell_count();
    if (dropping) {
        if (!clear_past_end(true, drop_from)) {
            show_message("The table can't be any longer");
            return 0;
        }
        old_max = drop_from - 1;
    }
    int new_max = dropping ? MAX_ROWS - 1 : old_max + n;
    if (new_max >= table_rows) grow_table(growth::rows, new_max, 0);
    journal_lines(true, r, new_max);
    char hidden = row_hidden[r];
    shift_rows(r, old_max, n);
    if (old_max >= r)
        memmove(row_hidden + r + n, row_hidden + r, static_cast<size_t>(old_max - r + 1));
    memset(row_hidden + r, hidden, static_cast<size_t>(n));
    max_used_row = new_max;
    if (dropping) {
        depend_sync_references();
        recycle_deleted_cells(kept);
    }
    return 1;
}

// Removes the used rows among r .. r + n - 1: their records are released and the rows below
// move up.
void close_rows(int r, int n) {
    if (r < 0 || r > max_used_row || n < 1) return;
    if (n > max_used_row - r + 1) n = max_used_row - r + 1;
    for_each_cell(r, 0, r + n - 1, MAX_COLS - 1, [](cell *p) {
        unlink_cell(p->row(), p->column());
        release_cell(p);
    });
    shift_rows(r + n, max_used_row, -n);
    journal_lines(true, r, table_rows - 1);
    memmove(row_hidden + r, row_hidden + r + n, static_cast<size_t>(table_rows - r - n));
    memset(row_hidden + table_rows - n, 0, static_cast<size_t>(n));
    max_used_row -= n;
    if (max_used_row < 0) max_used_row = 0;
}

void reset_column(int c) {
    column_width[c] = DEFAULT_COLUMN_WIDTH;
    column_precision[c] = DEFAULT_COLUMN_PRECISION;
    column_format_kind[c] = DEFAULT_COLUMN_KIND;
}

void move_column_attributes(int to, int from) {
    column_width[to] = column_width[from];
    column_precision[to] = column_precision[from];
    column_format_kind[to] = column_format_kind[from];
    column_hidden[to] = column_hidden[from];
}

// A duplicated row (column) puts the cursor on its first cell of this kind.
bool plain_number(const cell *c) {
    return c != nullptr && (c->flags & HAS_VALUE) && c->expression == nullptr;
}

// What an operation written once for rows and columns needs to know of the axis it works
// along: the coordinate that moves, the table's size and limit along it, its hidden flags and
// the words its messages use. A line is a row of the rows axis, a column of the columns axis.
struct axis {
    bool is_rows;
    int *cursor;        // the cursor's coordinate along the axis
    int *cursor_across; // and across it
    int *table_size;    // table_rows or table_cols; grows with the table
    int limit;          // MAX_ROWS or MAX_COLS
    growth grow_kind;   // what grow_table makes to lengthen the axis
    char **hidden;      // row_hidden or column_hidden; moves when the table grows
    const char *word;   // "row", "col"
    const char *plural; // "rows", "columns"
};

const axis rows_axis{.is_rows = true,
                     .cursor = &cursor_row,
                     .cursor_across = &cursor_col,
                     .table_size = &table_rows,
                     .limit = MAX_ROWS,
                     .grow_kind = growth::rows,
                     .hidden = &row_hidden,
                     .word = "row",
                     .plural = "rows"};
const axis columns_axis{.is_rows = false,
                        .cursor = &cursor_col,
                        .cursor_across = &cursor_row,
                        .table_size = &table_cols,
                        .limit = MAX_COLS,
                        .grow_kind = growth::columns,
                        .hidden = &column_hidden,
                        .word = "col",
                        .plural = "columns"};

// The record of line at, across position j, or null.
cell *record_of(const axis &a, int at, int j) {
    return a.is_rows ? cell_table[at][j] : cell_table[j][at];
}

cell *record_at(const axis &a, int at, int j) {
    return a.is_rows ? cell_at(at, j) : cell_at(j, at);
}

// The last position across a line that may hold a record.
int last_across(const axis &a) {
    return a.is_rows ? last_record_col() : max_used_row;
}

// A line's position as a show command writes it: a row number or column letters.
void write_position(const axis &a, int at, char *buf, size_t size) {
    if (a.is_rows)
        snprintf(buf, size, "%d", at);
    else
        snprintf(buf, size, "%s", column_name(at));
}

// Names the undo step of an action on count lines from at: "delete rows 4:6", "hide column C".
void describe_lines(const axis &a, const char *word, int at, long count) {
    if (count < 1) count = 1;
    long last = at + count - 1;
    if (last >= a.limit) last = a.limit - 1;
    char first_text[16], last_text[16];
    write_position(a, at, first_text, sizeof first_text);
    write_position(a, static_cast<int>(last), last_text, sizeof last_text);
    if (last == at)
        journal_describe("%s %s %s", word, a.is_rows ? "row" : "column", first_text);
    else
        journal_describe("%s %s %s:%s", word, a.plural, first_text, last_text);
}

// The table's last row and column always stay shown: a line may be hidden when it is not the
// last one, or when the table can grow past it.
bool may_hide(const axis &a, long at) {
    if (at < *a.table_size - 1) return true;
    if (at + 1 >= a.limit) return false;
    int next = static_cast<int>(at) + 1;
    return a.is_rows ? grow_table(a.grow_kind, next, 0) : grow_table(a.grow_kind, 0, next);
}

// A copy of the cursor's line is inserted after it; the cursor goes to the first plain number
// of the copy, or to its start.
void duplicate_line(const axis &a) {
    describe_lines(a, "duplicate", *a.cursor, 1);
    int inserted = a.is_rows ? insert_row(*a.cursor + 1) : insert_columns(*a.cursor + 1, 1);
    if (!inserted) return;
    int to = ++*a.cursor, from = to - 1;
    for (int j = 0; j <= last_across(a); j++) {
        cell *src = record_of(a, from, j);
        if (src == nullptr) continue;
        cell *copy = record_at(a, to, j);
        copy_cell(copy, src, a.is_rows ? 1 : 0, a.is_rows ? 0 : 1);
    }
    *a.cursor_across = 0;
    for (int j = 0; j <= last_across(a); j++)
        if (plain_number(record_of(a, to, j))) {
            *a.cursor_across = j;
            break;
        }
}

// count lines from the cursor's are hidden.
void hide_lines(const axis &a, int count) {
    int first = *a.cursor;
    describe_lines(a, "hide", first, count);
    long last = static_cast<long>(first) + count - 1;
    if (first < 0 || last < first) {
        show_message("Invalid range");
        return;
    }
    if (!may_hide(a, last)) {
        show_message("You can't hide the last %s", a.word);
        return;
    }
    journal_lines(a.is_rows, first, static_cast<int>(last));
    for (int i = first; i <= last; i++)
        (*a.hidden)[i] = 1;
}

void hide_line(const axis &a, int at) {
    if (at < 0) {
        show_message("Invalid Range");
        return;
    }
    if (!may_hide(a, at)) {
        show_message("You can't hide the last %s", a.word);
        return;
    }
    journal_lines(a.is_rows, at, at);
    (*a.hidden)[at] = 1;
}

// Shows the lines first .. last; places past the table's end are not hidden anyway.
void unhide(const axis &a, int first, int last) {
    if (first < 0 || first > last) {
        show_message("Invalid range");
        return;
    }
    if (last > *a.table_size - 1) last = *a.table_size - 1;
    journal_lines(a.is_rows, first, last);
    for (int i = first; i <= last; i++)
        (*a.hidden)[i] = 0;
}

// Puts a show command for the first run of hidden lines on the command line.
void offer_show(const axis &a) {
    const char *hidden = *a.hidden;
    int size = *a.table_size;
    int first = 0;
    while (first < size && !hidden[first])
        first++;
    if (first >= size) {
        show_message("No hidden %s to show", a.plural);
        return;
    }
    int last = first;
    while (last + 1 < size && hidden[last + 1])
        last++;
    char first_text[16], last_text[16];
    write_position(a, first, first_text, sizeof first_text);
    write_position(a, last, last_text, sizeof last_text);
    snprintf(input_line, sizeof input_line, "show %s:%s", first_text, last_text);
    edit_pos = static_cast<int>(strlen(input_line));
}

// References to deleted cells that now name the cells at their places change what formulas
// read without a word from the user: the first, or one that became circular, is named.
void report_relinked() {
    relink_report r = relinking_seen();
    if (r.self_row >= 0)
        show_message("%s now refers to itself", cell_name(r.self_row, r.self_col));
    else if (r.references == 1)
        show_message("1 reference to a deleted cell now names another cell (in %s)",
                     cell_name(r.first_row, r.first_col));
    else if (r.references > 1)
        show_message("%ld references to deleted cells now name other cells (first in %s)",
                     r.references, cell_name(r.first_row, r.first_col));
}

// A command that names its lines runs the key action there and leaves the cursor in place.
struct cursor_kept {
    int row = cursor_row, column = cursor_col;
    cursor_kept(const cursor_kept &) = delete;
    cursor_kept &operator=(const cursor_kept &) = delete;
    cursor_kept() = default;
    ~cursor_kept() {
        cursor_row = row;
        cursor_col = column;
    }
};

bool lines_on_sheet(bool rows, int &first, int &last) {
    if (first > last) {
        int t = first;
        first = last;
        last = t;
    }
    if (first < 0 || last >= (rows ? MAX_ROWS : MAX_COLS)) {
        show_message("Invalid range");
        return false;
    }
    return true;
}

} // namespace

int insert_row(int r) {
    return open_rows(r, 1);
}

void insert_rows(int count) {
    describe_lines(rows_axis, "insert", cursor_row, count);
    open_rows(cursor_row, count);
}

void close_row(int r) {
    close_rows(r, 1);
}

void delete_rows(int count) {
    if (count < 1) return;
    describe_lines(rows_axis, "delete", cursor_row, count);
    int first = cursor_row;
    int last = count > MAX_ROWS ? first + MAX_ROWS : first + count - 1;
    int lock_last = last < table_rows - 1 ? last : table_rows - 1;
    if (first <= lock_last && any_locked_in_range(first, 0, lock_last, last_record_col())) {
        show_message("Locked cells encountered. Nothing changed");
        return;
    }
    recycle_deleted_cells();
    // Rows past the last used row hold nothing, so they need no erasing.
    int used_last = last < max_used_row ? last : max_used_row;
    if (first <= used_last) erase_area(first, 0, used_last, last_record_col());
    close_rows(first, last - first + 1);
    watch_relinking(true, first, last - first + 1);
    depend_sync_references();
    report_relinked();
}

int insert_columns(int c, int n) {
    describe_lines(columns_axis, "insert", c, n);
    if (c < 0) c = 0;
    if (n < 1) return 1;
    if (static_cast<long>(c) + n > MAX_COLS) {
        show_message("The table can't be any wider");
        return 0;
    }
    // Opened past the used area, the columns still widen it: the shift of the empty column at c
    // is what makes the insert a step of its own, as the rows do, instead of a change of nothing
    // that the end of the step would narrow back.
    int old_last = max_used_col > c ? max_used_col : c;
    // Columns pushed past ZZ may hold empty records alone, as rows past the last row.
    int drop_from = MAX_COLS - n > c ? MAX_COLS - n : c;
    bool dropping = old_last >= drop_from;
    int kept = deleted_cell_count();
    if (dropping) {
        if (!clear_past_end(false, drop_from)) {
            show_message("The table can't be any wider");
            return 0;
        }
        old_last = drop_from - 1;
    }
    int new_last = dropping ? MAX_COLS - 1 : old_last + n;
    if (new_last >= table_cols - 1 && table_cols < MAX_COLS)
        grow_table(growth::columns, 0, new_last);
    journal_lines(false, c, new_last);
    max_used_col = new_last;
    for (int i = new_last; i >= c + n; i--)
        move_column_attributes(i, i - n);
    // Every new column is shown or hidden like the column that moved away from c.
    char hidden = column_hidden[c];
    for (int i = c; i < c + n; i++) {
        reset_column(i);
        column_hidden[i] = hidden;
    }
    shift_columns(c, old_last, n);
    if (dropping) {
        depend_sync_references();
        recycle_deleted_cells(kept);
    }
    return 1;
}

void delete_columns(int c, int n) {
    describe_lines(columns_axis, "delete", c, n);
    int left = max_used_col - c + 1;
    if (n > left || c < 0) {
        show_message("Can't delete %d column%s %d columns left", n, n > 1 ? "s," : ",",
                     left > 0 ? left : 0);
        return;
    }
    if (n < 1) return;
    if (any_locked_in_range(0, c, max_used_row, c + n - 1)) {
        show_message("Locked cells encountered. Nothing changed");
        return;
    }
    recycle_deleted_cells();
    erase_area(0, c, max_used_row, c + n - 1);
    // References to the deleted cells are re-pointed now, before the columns close up: they
    // get fresh empty records at the old positions, which are released below.
    watch_relinking(false, c, n);
    depend_sync_references();
    report_relinked();
    for_each_cell(0, c, max_used_row, c + n - 1, [](cell *p) {
        unlink_cell(p->row(), p->column());
        release_cell(p);
    });
    shift_columns(c + n, last_record_col(), -n);
    journal_lines(false, c, table_cols - 1);
    for (int j = c + n; j < table_cols; j++)
        move_column_attributes(j - n, j);
    for (int j = table_cols - n; j < table_cols; j++) {
        reset_column(j);
        column_hidden[j] = 0;
    }
    max_used_col -= n;
    if (max_used_col < 0) max_used_col = 0;
}

void duplicate_row() {
    duplicate_line(rows_axis);
}

void duplicate_column() {
    duplicate_line(columns_axis);
}

void pull_cells(int kind) {
    journal_describe("pull %s", kind == 'r' ? "rows" : kind == 'c' ? "columns" : "merge");
    if (deleted_cell_count() == 0) {
        show_message("No data to pull");
        return;
    }
    int min_row = deleted_cell(0)->row(), max_row = min_row;
    int min_col = deleted_cell(0)->column(), max_col = min_col;
    for_each_deleted_cell([&](const cell *p) {
        if (p->row() < min_row) min_row = p->row();
        if (p->row() > max_row) max_row = p->row();
        if (p->column() < min_col) min_col = p->column();
        if (p->column() > max_col) max_col = p->column();
    });
    int dr = cursor_row - min_row, dc = cursor_col - min_col;
    if (kind == 'r') {
        if (!open_rows(cursor_row, max_row - min_row + 1)) return;
        dc = 0;
    } else if (kind == 'c') {
        if (!insert_columns(cursor_col, max_col - min_col + 1)) return;
        dr = 0;
    }
    for_each_deleted_cell([&](const cell *p) {
        int r = p->row() + dr, c = p->column() + dc;
        // Cells that would land past the edge of the sheet stay behind.
        if (r >= MAX_ROWS || c >= MAX_COLS) return;
        cell *d = cell_at(r, c);
        clear_cell(d);
        copy_cell(d, p, dr, dc);
        d->flags = static_cast<uint16_t>(
            (p->flags & ~(static_cast<uint16_t>(ON_DELETE_LIST) | JOURNAL_FLAGS)) |
            (d->flags & (JOURNAL_FLAGS | CHANGED)));
    });
}

void hide_rows(int count) {
    hide_lines(rows_axis, count);
}

void hide_columns(int count) {
    hide_lines(columns_axis, count);
}

void show_rows(int first, int last) {
    unhide(rows_axis, first, last);
}

void show_columns(int first, int last) {
    unhide(columns_axis, first, last);
}

void hide_row(int r) {
    hide_line(rows_axis, r);
}

void hide_column(int c) {
    hide_line(columns_axis, c);
}

void offer_show_rows() {
    offer_show(rows_axis);
}

void offer_show_columns() {
    offer_show(columns_axis);
}

void set_column_format(int first, int last, int width, int precision, int kind) {
    if (first < 0) first = 0;
    if (last < 0) last = 0;
    if (first >= table_cols && !grow_table(growth::columns, 0, first)) first = table_cols - 1;
    if (last >= table_cols && !grow_table(growth::columns, 0, last)) last = table_cols - 1;
    // A column must leave room for the row numbers on the screen.
    int widest = screen_cols() - 6;
    if (widest < 1) widest = 1;
    if (width > widest) {
        show_message("Format too large - Maximum = %d", widest);
        width = widest;
    }
    if (precision > width) {
        show_message("Precision too large");
        precision = width;
    }
    journal_lines(false, first, last);
    for (int c = first; c <= last; c++) {
        column_width[c] = width;
        column_precision[c] = precision;
        column_format_kind[c] = kind;
    }
}

void insert_lines(bool rows, int first, int last) {
    if (!lines_on_sheet(rows, first, last)) return;
    if (!rows) {
        insert_columns(first, last - first + 1);
        return;
    }
    cursor_kept kept;
    cursor_row = first;
    insert_rows(last - first + 1);
}

void delete_lines(bool rows, int first, int last) {
    if (!lines_on_sheet(rows, first, last)) return;
    if (!rows) {
        delete_columns(first, last - first + 1);
        return;
    }
    cursor_kept kept;
    cursor_row = first;
    delete_rows(last - first + 1);
}

void duplicate_line_at(bool rows, int at) {
    if (!lines_on_sheet(rows, at, at)) return;
    cursor_kept kept;
    if (rows) {
        cursor_row = at;
        duplicate_row();
    } else {
        cursor_col = at;
        duplicate_column();
    }
}

void hide_lines_at(bool rows, int first, int last) {
    if (!lines_on_sheet(rows, first, last)) return;
    cursor_kept kept;
    if (rows) {
        cursor_row = first;
        hide_rows(last - first + 1);
    } else {
        cursor_col = first;
        hide_columns(last - first + 1);
    }
}
