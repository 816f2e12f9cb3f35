// Commands on cells and ranges as the grammar calls them, and the cell-level primitives that
// the row and column operations and the key commands share. Locked cells are skipped by the
// range commands; typed edits of them are refused before they get here.
#include "edit/cell_commands.h"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "edit/decompile.h"
#include "eval/depend.h"
#include "eval/eval.h"
#include "model/alloc.h"
#include "model/area.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"
#include "recalc/recalc.h"

search_memory last_search = {search_kind::none, 0.0, NO_ERROR, nullptr, 0, 0};

namespace {

// Sorted, with the far corner inside the table (grown if need be) and the near one at 0 or more.
area bounded(int r1, int c1, int r2, int c2) {
    area a = sorted_area(r1, c1, r2, c2);
    ensure_in_table(a.r2, a.c2);
    if (a.r1 < 0) a.r1 = 0;
    if (a.c1 < 0) a.c1 = 0;
    return a;
}

area bounded(const cell *a, const cell *b) {
    return bounded(a->row(), a->column(), b->row(), b->column());
}

char *copy_or_null(const char *text) {
    return text != nullptr ? velaxstrdup(text) : nullptr;
}

bool fits_in_sheet(int row, int column) {
    return row >= 0 && column >= 0 && row < MAX_ROWS && column < MAX_COLS;
}

// The scan shared by every search: from the cursor, left to right and top to bottom over the
// used area, wrapping to A0; hidden rows are stepped over and hidden columns never match. The
// start cell itself is never examined.
template <typename Match> bool scan_from_cursor(Match matches) {
    int start_row = cursor_row <= max_used_row ? cursor_row : (max_used_row ? max_used_row - 1 : 0);
    int start_col = cursor_col <= max_used_col ? cursor_col : (max_used_col ? max_used_col - 1 : 0);
    int row = start_row, col = start_col;
    // Stepping over hidden rows can pass the start without landing on it, so the walk is
    // also bounded by the number of positions.
    long steps = static_cast<long>(max_used_row + 1) * (max_used_col + 1);
    while (steps-- > 0) {
        if (col < max_used_col) {
            col++;
        } else {
            col = 0;
            if (row < max_used_row) {
                row++;
                while (row < max_used_row && row < table_rows && row_hidden[row])
                    row++;
            } else {
                row = 0;
            }
        }
        if (row == start_row && col == start_col) return false;
        if (col < table_cols && column_hidden[col]) continue;
        cell *c = cell_if_any(row, col);
        if (c != nullptr && matches(c)) {
            cursor_row = row;
            cursor_col = col;
            return true;
        }
    }
    return false;
}

} // namespace

void copy_cell(cell *dest, const cell *src, int row_offset, int col_offset) {
    if (dest == nullptr || src == nullptr) {
        show_message("internal error");
        return;
    }
    journal_cell(dest);
    dest->value = src->value;
    // The journal's marks stay with the record they were set on, and so does the mark that it
    // must be redrawn.
    dest->flags = static_cast<uint16_t>((src->flags & ~JOURNAL_FLAGS) |
                                        (dest->flags & (JOURNAL_FLAGS | CHANGED)));
    dest->expression = copy_expression(src->expression, row_offset, col_offset);
    dest->label = copy_or_null(src->label);
    set_cell_format(dest, copy_or_null(cell_format(src)));
}

void erase_area(int first_row, int first_col, int last_row, int last_col) {
    area a = bounded(first_row, first_col, last_row, last_col);
    for_each_cell(a.r1, a.c1, a.r2, a.c2, [](cell *p) {
        if (p->flags & LOCKED) return;
        unlink_cell(p->row(), p->column());
        release_cell(p);
    });
}

void value_area(int first_row, int first_col, int last_row, int last_col) {
    area a = bounded(first_row, first_col, last_row, last_col);
    for (int r = a.r1; r <= a.r2 && r < table_rows; r++)
        for (int c = a.c1; c <= a.c2 && c < table_cols; c++) {
            cell *p = cell_table[r][c];
            if (p == nullptr) continue;
            if (p->flags & LOCKED) {
                show_message(" Cell %s%d is locked", column_name(c), r);
                continue;
            }
            drop_formula(p);
        }
}

void assign_value(cell *c, double value) {
    journal_cell(c);
    c->value = value;
    if (!(c->flags & STRING_FORMULA)) {
        free_expression(c->expression);
        c->expression = nullptr;
    }
    c->flags |= HAS_VALUE;
}

void assign_label(cell *c, const char *text, alignment how) {
    journal_cell(c);
    set_label(c, text, how);
    if (c->flags & STRING_FORMULA) {
        free_expression(c->expression);
        c->expression = nullptr;
        c->flags &= ~STRING_FORMULA;
    }
}

void assign_number(cell *c, expr_node *tree) {
    if (c == nullptr) {
        free_expression(tree);
        return;
    }
    journal_cell(c);
    bool constant = is_constant_expression(tree);
    // While a file is read a formula may name cells not read yet: the recalculation after the
    // read computes it.
    if (reading_file == 0 || constant) {
        double v = entry_numeric(c, tree);
        if (illegal_expression) {
            free_expression(tree);
            return;
        }
        // A constant whose evaluation fails keeps its formula, so that a saved sheet brings
        // the error back rather than a plain 0.
        if (c->error_kind != NO_ERROR) constant = false;
        if (constant) {
            if (reading_file == 0 && prescale < 0.9999999 && v - std::floor(v) == 0) v *= prescale;
            free_expression(tree);
            assign_value(c, v);
            return;
        }
    }
    free_expression(c->expression);
    c->expression = tree;
    c->flags &= ~STRING_FORMULA;
    c->flags |= HAS_VALUE;
}

void assign_text(cell *c, expr_node *tree, alignment how) {
    if (c == nullptr) {
        free_expression(tree);
        return;
    }
    journal_cell(c);
    char *text = entry_string(c, tree);
    if (illegal_expression) {
        if (text != nullptr) velaxfree(text);
        free_expression(tree);
        return;
    }
    // As for numbers, a constant whose evaluation fails keeps its formula.
    if (!is_constant_expression(tree) || c->error_kind != NO_ERROR) {
        // The label keeps its old text until the next recalculation stores the result.
        free_expression(c->expression);
        c->expression = tree;
        c->flags |= STRING_FORMULA;
        set_alignment(c, how);
        full_redraw++;
    } else {
        free_expression(tree);
        assign_label(c, text, how);
    }
    if (text != nullptr) velaxfree(text);
}

void erase_range(cell *a, cell *b) {
    area r = sorted_area(a, b);
    full_redraw++;
    recycle_deleted_cells();
    erase_area(r.r1, r.c1, r.r2, r.c2);
    depend_sync_references();
}

namespace {

// A copy of a source rectangle taken before anything is written, so that copies landing on
// source cells still to be read cannot change what those cells give. Only the cells that
// exist are kept, in rows-then-columns order with their positions, so a large and mostly
// empty source costs no more than its cells.
struct source_block {
    int first_row, first_col, rows, cols;
    std::deque<cell> cells;      // a format is found by its record's address: records never move
    std::vector<long> positions; // i * cols + j of each kept cell
};

void take_block(source_block &b, int first_row, int first_col, int last_row, int last_col) {
    b.first_row = first_row;
    b.first_col = first_col;
    b.rows = last_row - first_row + 1;
    b.cols = last_col - first_col + 1;
    if (b.rows < 1 || b.cols < 1) b.rows = b.cols = 0;
    for (int i = 0; i < b.rows; i++)
        for (int j = 0; j < b.cols; j++) {
            const cell *p = cell_if_any(first_row + i, first_col + j);
            if (p == nullptr) continue;
            b.cells.push_back(cell{});
            copy_cell(&b.cells.back(), p, 0, 0);
            b.positions.push_back(static_cast<long>(i) * b.cols + j);
        }
}

void drop_block(source_block &b) {
    for (cell &c : b.cells) {
        free_expression(c.expression);
        if (c.label != nullptr) velaxfree(c.label);
        set_cell_format(&c, nullptr);
    }
    b.cells.clear();
    b.positions.clear();
}

// Writes the block with its top-left corner at (dest_row, dest_col). Locked destinations stay
// as they are; an empty source cell empties its destination.
void write_block(const source_block &b, int dest_row, int dest_col) {
    size_t next = 0; // the first kept cell not yet passed
    for (int i = 0; i < b.rows; i++)
        for (int j = 0; j < b.cols; j++) {
            const cell *source = nullptr;
            if (next < b.cells.size() && b.positions[next] == static_cast<long>(i) * b.cols + j)
                source = &b.cells[next++];
            int r = dest_row + i, c = dest_col + j;
            // Cells that would land beyond the last row or column are not written, rather
            // than piling up on the edge of the sheet.
            if (!fits_in_sheet(r, c)) continue;
            if (source != nullptr) {
                cell *d = cell_at(r, c);
                if (d->flags & LOCKED) continue;
                clear_cell(d);
                copy_cell(d, source, r - (b.first_row + i), c - (b.first_col + j));
            } else {
                cell *d = cell_if_any(r, c);
                if (d != nullptr && !(d->flags & LOCKED)) clear_cell(d);
            }
        }
}

} // namespace

namespace {

// A copy that would not fit is refused before anything changes, with a message saying what
// would leave the table: written in part, or with references pulled onto the edge, it would
// give a sheet that is not the one asked for. The copies put the source's top-left corner at
// rows rows_low .. rows_high and columns columns_low .. columns_high.
bool copy_fits(const area &s, int rows_low, int rows_high, int columns_low, int columns_high) {
    long past_rows = static_cast<long>(rows_high) + (s.r2 - s.r1) - (MAX_ROWS - 1);
    long past_cols = static_cast<long>(columns_high) + (s.c2 - s.c1) - (MAX_COLS - 1);
    if (past_rows > 0) {
        show_message("Nothing copied: the copy runs %ld row%s past row %d", past_rows,
                     past_rows > 1 ? "s" : "", MAX_ROWS - 1);
        return false;
    }
    if (past_cols > 0) {
        show_message("Nothing copied: the copy runs %ld column%s past column %s", past_cols,
                     past_cols > 1 ? "s" : "", column_name(MAX_COLS - 1));
        return false;
    }
    const cell *holder = nullptr, *named = nullptr;
    for_each_record(s.r1, s.c1, s.r2, s.c2, [&](const cell *p) {
        if (named != nullptr || p->expression == nullptr) return;
        named = reference_leaving(p->expression, rows_low - s.r1, rows_high - s.r1,
                                  columns_low - s.c1, columns_high - s.c1);
        holder = p;
    });
    if (named == nullptr) return true;
    char holder_name[16], named_name[16];
    snprintf(holder_name, sizeof holder_name, "%s%d", column_name(holder->column()), holder->row());
    snprintf(named_name, sizeof named_name, "%s%d", column_name(named->column()), named->row());
    show_message("Nothing copied: %s refers to %s, which the copy would move off the table",
                 holder_name, named_name);
    return false;
}

} // namespace

void copy_range(cell *dest_a, cell *dest_b, cell *src_a, cell *src_b) {
    area d = sorted_area(dest_a, dest_b);
    area s = sorted_area(src_a, src_b);
    // A single cell fills the destination, a row goes down it, a column across it, a block is
    // written once at its first corner.
    bool down = s.r1 == s.r2, across = s.c1 == s.c2;
    if (!copy_fits(s, d.r1, down ? d.r2 : d.r1, d.c1, across ? d.c2 : d.c1)) return;
    ensure_in_table(d.r2, d.c2);
    // The source is taken before the destination is erased: a source that lies inside the
    // destination (copying a cell down a column that starts with it, moving a block by a row)
    // would otherwise copy as empty and be lost.
    source_block b;
    take_block(b, s.r1, s.c1, s.r2, s.c2);
    erase_area(d.r1, d.c1, d.r2, d.c2);
    if (down && across) {
        for (int r = d.r1; r <= d.r2; r++)
            for (int c = d.c1; c <= d.c2; c++)
                write_block(b, r, c);
    } else if (down) {
        for (int r = d.r1; r <= d.r2; r++)
            write_block(b, r, d.c1);
    } else if (across) {
        for (int c = d.c1; c <= d.c2; c++)
            write_block(b, d.r1, c);
    } else {
        write_block(b, d.r1, d.c1);
    }
    drop_block(b);
    depend_sync_references();
}

void copy_block(int dest_row, int dest_col, int first_row, int first_col, int last_row,
                int last_col) {
    source_block b;
    take_block(b, first_row, first_col, last_row, last_col);
    write_block(b, dest_row, dest_col);
    drop_block(b);
}

void fill_range(cell *a, cell *b, double start, double increment) {
    area r = bounded(a, b);
    full_redraw++;
    if (calc_order != BY_COLUMNS && calc_order != BY_ROWS) {
        show_message(" Internal error calc_order");
        return;
    }
    int rows = r.r2 - r.r1 + 1, cols = r.c2 - r.c1 + 1;
    long filled = 0;
    for (long k = 0; k < static_cast<long>(rows) * cols; k++) {
        int row = calc_order == BY_ROWS ? r.r1 + static_cast<int>(k / cols)
                                        : r.r1 + static_cast<int>(k % rows);
        int col = calc_order == BY_ROWS ? r.c1 + static_cast<int>(k % cols)
                                        : r.c1 + static_cast<int>(k / rows);
        cell *c = cell_at(row, col);
        // A locked cell is skipped and does not use up a value.
        if (c->flags & LOCKED) continue;
        clear_cell(c);
        // Each value is computed from the start, so long fills do not drift.
        c->value = start + static_cast<double>(filled++) * increment;
        c->flags |= HAS_VALUE;
    }
}

void label_named_cell(const named_range *n) {
    if (!autolabel || n->from.target->column() == 0) return;
    cell *left = cell_at(n->from.target->row(), n->from.target->column() - 1);
    // A centred label does not share a cell with a number: it may go to the cell on either
    // side (the named cell among them), which a string formula there overwrites at its next
    // evaluation.
    if (left->label == nullptr && left->expression == nullptr && left->value == 0.0)
        set_label(left, n->name, alignment::centred);
}

void clear_cells(int count) {
    recycle_deleted_cells();
    bool along_row = calc_order == BY_ROWS;
    for (int i = 0; i < count; i++) {
        int row = cursor_row + (along_row ? 0 : i);
        int column = cursor_col + (along_row ? i : 0);
        if (row >= table_rows || column >= table_cols) break;
        cell *c = cell_if_any(row, column);
        if (c == nullptr) continue;
        // A locked cursor cell protects the whole count; any other locked cell protects itself.
        if (refuse_if_locked(cursor_row, cursor_col) || refuse_if_locked(row, column)) continue;
        unlink_cell(row, column);
        release_cell(c);
    }
    depend_sync_references();
}

void copy_cell_along_row(int from_row, int from_col, int count) {
    cell *source = cell_if_any(from_row, from_col);
    if (source == nullptr) return;
    for (int i = 0; i < count; i++) {
        int column = cursor_col + i;
        if (column >= table_cols) break;
        // A locked cell keeps its content and its lock.
        if (refuse_if_locked(cursor_row, column)) continue;
        cell *dest = cell_at(cursor_row, column);
        // The cell copied onto itself stays as it is (emptying it first would lose it).
        if (dest == source) continue;
        clear_cell(dest);
        copy_cell(dest, source, cursor_row - from_row, column - from_col);
    }
}

increment_result increment_cell(int row, int column, double by) {
    cell *p = cell_if_any(row, column);
    if (p == nullptr) return increment_result::no_cell;
    if (p->expression != nullptr && !(p->flags & STRING_FORMULA)) {
        show_message("Can't increment/decrement a formula\n");
        return increment_result::formula;
    }
    if (refuse_if_locked(row, column)) return increment_result::locked;
    set_cell_value(p, p->value + by);
    return increment_result::done;
}

namespace {

void set_lock(cell *a, cell *b, bool locked) {
    area r = bounded(a, b);
    for (int row = r.r1; row <= r.r2; row++)
        for (int col = r.c1; col <= r.c2; col++) {
            cell *c = cell_at(row, col);
            journal_cell(c);
            if (locked)
                c->flags |= LOCKED;
            else
                c->flags &= ~LOCKED;
        }
}

} // namespace

void lock_range(cell *a, cell *b) {
    set_lock(a, b, true);
}

void unlock_range(cell *a, cell *b) {
    set_lock(a, b, false);
}

void format_range(cell *a, cell *b, const char *format) {
    area r = bounded(a, b);
    for (int row = r.r1; row <= r.r2; row++)
        for (int col = r.c1; col <= r.c2; col++) {
            cell *c = cell_at(row, col);
            if (c->flags & LOCKED) {
                show_message("Cell %s%d is locked", column_name(col), row);
                continue;
            }
            journal_cell(c);
            set_cell_format(c,
                            format != nullptr && format[0] != '\0' ? velaxstrdup(format) : nullptr);
        }
}

namespace {

// The memory a search pattern may take compiled; past it the pattern is refused. Matching is
// linear in the label, so the time a search takes is bounded too.
constexpr int64_t PATTERN_MEMORY = 8 << 20;

bool punctuation(char ch) {
    return strchr("\\.+*?()|[]{}^$", ch) != nullptr;
}

// Appends one character of the pattern that stands for itself.
void append_literal(std::string &out, char ch) {
    if (punctuation(ch)) out += '\\';
    out += ch;
}

// Translates the pattern syntax goto has always taken (GNU regex in its default syntax: "+" and
// "?" repeat, "\\(" "\\)" group, "\\|" separates alternatives, "(" "|" "{" stand for
// themselves, no character classes in brackets, a backslash in brackets is itself) into RE2's.
// "*", "+" and "?" where nothing precedes them stand for themselves, and a run of them repeats
// once. False with a message when the pattern has no RE2 equivalent.
bool translate_pattern(const char *pattern, std::string &out, std::string &error) {
    bool at_start = true; // where a repetition stands for itself and "^" anchors
    for (const char *p = pattern; *p != '\0'; p++) {
        char ch = *p;
        if (ch == '\\') {
            char next = *++p;
            if (next == '\0') {
                error = "Trailing backslash";
                return false;
            }
            switch (next) {
            case '(':
                out += '(';
                at_start = true;
                continue;
            case ')': out += ')'; break;
            case '|':
                out += '|';
                at_start = true;
                continue;
            case 'w':
            case 'W':
            case 's':
            case 'S':
            case 'b':
            case 'B':
                out += '\\';
                out += next;
                break;
            case '<':
            case '>': out += "\\b"; continue;
            case '`':
            case '\'':
                // RE2's POSIX syntax has no anchor at the ends of the whole text: those of its
                // lines are the nearest, and a label is one line but for rare exceptions.
                out += next == '`' ? '^' : '$';
                continue;
            default:
                if (next >= '1' && next <= '9') {
                    error = "Back references are not supported";
                    return false;
                }
                append_literal(out, next);
                break;
            }
            at_start = false;
        } else if (ch == '[') {
            const char *q = p + 1;
            out += '[';
            if (*q == '^') out += *q++;
            if (*q == ']') out += "\\]", q++;
            for (; *q != '\0' && *q != ']'; q++) {
                if (*q == '\\' || *q == '[') out += '\\';
                out += *q;
            }
            if (*q == '\0') {
                error = "Unmatched [ or [^";
                return false;
            }
            out += ']';
            p = q;
            at_start = false;
        } else if (ch == '*' || ch == '+' || ch == '?') {
            if (at_start) {
                append_literal(out, ch);
                at_start = false;
                continue;
            }
            bool all_plus = true, all_optional = true;
            for (; *p == '*' || *p == '+' || *p == '?'; p++) {
                all_plus = all_plus && *p == '+';
                all_optional = all_optional && *p == '?';
            }
            p--;
            out += all_plus ? '+' : all_optional ? '?' : '*';
        } else if (ch == '^') {
            if (at_start)
                out += '^';
            else
                out += "\\^";
        } else if (ch == '$') {
            bool ends = p[1] == '\0' || (p[1] == '\\' && (p[2] == ')' || p[2] == '|'));
            out += ends ? "$" : "\\$";
            at_start = false;
        } else if (ch == '.') {
            out += '.';
            at_start = false;
        } else {
            append_literal(out, ch);
            at_start = false;
        }
    }
    return true;
}

// The pattern compiled, or null with the message that refuses it.
std::unique_ptr<RE2> compile_search_pattern(const char *pattern, std::string &error) {
    std::string translated;
    if (!translate_pattern(pattern, translated, error)) return nullptr;
    RE2::Options options;
    options.set_posix_syntax(true);
    options.set_perl_classes(true);
    options.set_word_boundary(true);
    options.set_log_errors(false);
    options.set_max_mem(PATTERN_MEMORY);
    auto compiled = std::make_unique<RE2>(translated, options);
    if (compiled->ok()) return compiled;
    error = compiled->error_code() == RE2::ErrorPatternTooLarge ? "Pattern too complex"
                                                                : compiled->error();
    return nullptr;
}

} // namespace

void forget_search() {
    if (last_search.kind == search_kind::text && last_search.pattern != nullptr)
        velaxfree(last_search.pattern);
    last_search.pattern = nullptr;
    last_search.kind = search_kind::none;
    last_search.error_kind = NO_ERROR;
}

void goto_cell(int row, int column) {
    cursor_row = row;
    cursor_col = column;
    forget_search();
    last_search.kind = search_kind::cell;
    last_search.row = row;
    last_search.column = column;
}

void search_number(double value, error_code error_kind) {
    forget_search();
    last_search.kind = search_kind::number;
    last_search.value = value;
    last_search.error_kind = error_kind;
    bool found = scan_from_cursor([&](const cell *c) {
        if (!(c->flags & HAS_VALUE)) return false;
        return error_kind == NO_ERROR ? c->value == value : c->error_kind == error_kind;
    });
    if (found) return;
    if (error_kind == NO_ERROR)
        show_message("Number not found");
    else
        show_message("no %s cell found", error_kind == ERROR ? "ERROR" : "INVALID");
}

void search_text(char *pattern) {
    std::string error;
    std::unique_ptr<RE2> compiled =
        compile_search_pattern(pattern != nullptr ? pattern : "", error);
    if (compiled == nullptr) {
        if (pattern != nullptr) velaxfree(pattern);
        show_message("%s", error.c_str());
        return;
    }
    forget_search();
    last_search.kind = search_kind::text;
    last_search.pattern = pattern;
    bool found = scan_from_cursor([&compiled](const cell *c) {
        return c->label != nullptr && RE2::PartialMatch(c->label, *compiled);
    });
    if (!found) show_message("String not found");
}

void repeat_search() {
    switch (last_search.kind) {
    case search_kind::none: show_message("Nothing to repeat"); break;
    case search_kind::number: search_number(last_search.value, last_search.error_kind); break;
    case search_kind::text:
        // The pattern passes back to search_text, which keeps it again.
        last_search.kind = search_kind::none;
        search_text(last_search.pattern);
        break;
    case search_kind::cell: goto_cell(last_search.row, last_search.column); break;
    default: show_message("go_last: internal error"); break;
    }
}
