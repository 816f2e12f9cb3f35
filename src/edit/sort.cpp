// sort: the rows of a rectangle put in order by key columns. An index of the rows is sorted on
// the keys read once, then the records of the rows that change place are moved to their new
// slots: no cell is copied, so a million rows cost what their slots cost. References are then
// set as a copy of each row to its new place would leave them.
#include "edit/sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

#include "model/area.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"
#include "model/references.h"

namespace {

// How a key cell orders: numbers, then labels, then cells in error, then empty cells.
enum class key_class : uint8_t { number, label, error, empty };

struct key_cell {
    key_class kind = key_class::empty;
    double number = 0.0;
    const char *text = nullptr;
};

key_cell key_of(const cell *p) {
    key_cell k;
    if (p->error_kind != NO_ERROR) {
        k.kind = key_class::error;
    } else if (!(p->flags & STRING_FORMULA) && (p->flags & HAS_VALUE)) {
        k.kind = key_class::number;
        k.number = p->value;
    } else if (p->label != nullptr) {
        k.kind = key_class::label;
        k.text = p->label;
    }
    return k;
}

// The next character of UTF-8 text; a byte that starts no character is taken alone.
uint32_t next_character(const unsigned char *&p) {
    uint32_t c = *p++;
    int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0xF8) more = 0;
    uint32_t code = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : c & 0x1F;
    if (more == 0) return c;
    for (int i = 0; i < more; i++) {
        if ((p[i] & 0xC0) != 0x80) return c;
        code = (code << 6) | (p[i] & 0x3F);
    }
    p += more;
    return code;
}

uint32_t folded(uint32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return static_cast<uint32_t>(towlower(static_cast<wint_t>(c)));
}

// Labels compare character by character without regard to case; equal so, by their exact text.
int compare_labels(const char *a, const char *b) {
    auto *p = reinterpret_cast<const unsigned char *>(a);
    auto *q = reinterpret_cast<const unsigned char *>(b);
    while (*p != 0 && *q != 0) {
        uint32_t x = folded(next_character(p)), y = folded(next_character(q));
        if (x != y) return x < y ? -1 : 1;
    }
    if (*p != 0 || *q != 0) return *p != 0 ? 1 : -1;
    int exact = strcmp(a, b);
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

// Not-a-number comes after every other number.
int compare_numbers(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) - std::isnan(y);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Descending reverses the numbers and the labels together (labels first then); cells in error
// and empty cells keep their places after them.
int rank_of(key_class kind, bool descending) {
    if (descending && kind == key_class::number) return 1;
    if (descending && kind == key_class::label) return 0;
    return static_cast<int>(kind);
}

int compare_keys(const key_cell &x, const key_cell &y, bool descending) {
    int rx = rank_of(x.kind, descending), ry = rank_of(y.kind, descending);
    if (rx != ry) return rx < ry ? -1 : 1;
    int order = 0;
    if (x.kind == key_class::number) order = compare_numbers(x.number, y.number);
    if (x.kind == key_class::label) order = compare_labels(x.text, y.text);
    return descending ? -order : order;
}

// The order of the rows: entry i is the row (counted from the first) that goes to place i.
std::vector<uint32_t> sorted_order(const area &box, const sort_key *keys, size_t count) {
    size_t rows = static_cast<size_t>(box.r2 - box.r1 + 1);
    std::vector<std::vector<key_cell>> columns(count);
    for (size_t k = 0; k < count; k++) {
        std::vector<key_cell> &column = columns[k];
        column.resize(rows);
        for_each_cell_view(box.r1, keys[k].column, box.r2, keys[k].column,
                           [&](const cell *p) { column[p->row() - box.r1] = key_of(p); });
    }
    std::vector<uint32_t> order(rows);
    for (size_t i = 0; i < rows; i++)
        order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        for (size_t k = 0; k < count; k++) {
            int c = compare_keys(columns[k][a], columns[k][b], keys[k].descending);
            if (c != 0) return c < 0;
        }
        return false;
    });
    return order;
}

// A reference to set once the rows have moved: in the formula of owner, a cell reference
// (corner 0) or the first or second corner of a range, to the cell at (row, column).
struct retarget {
    cell *owner;
    expr_node *node;
    int corner;
    int row, column;
};

struct name_retarget {
    named_range *name;
    bool second;
    int row, column;
};

// Where the rows of the sort go, and the references that must follow.
struct row_move {
    area box;
    std::vector<uint32_t> place; // place[i]: where the row i from the first goes
    std::vector<retarget> references;
    std::vector<name_retarget> names;
    // The first formula whose moved copy would name a cell off the table, and that cell.
    const cell *leaving_owner = nullptr;
    const cell *leaving_target = nullptr;

    bool moves(const cell *t) const {
        int row = t->row(), column = t->column();
        return column >= box.c1 && column <= box.c2 && row >= box.r1 && row <= box.r2 &&
               place[row - box.r1] != static_cast<uint32_t>(row - box.r1) &&
               record_if_any(row, column) == t;
    }
    // The row a record stands in once the rows have moved.
    int final_row(const cell *t) const {
        return moves(t) ? box.r1 + static_cast<int>(place[t->row() - box.r1]) : t->row();
    }

    // A reference of a formula that moves by rows keeps naming, as a copy would, the cell so
    // many rows away, or with a "$" row the same row; one of a formula that stays names the
    // same address. Only one whose record will not be there then is set again.
    void plan(cell *owner, expr_node *node, int corner, const cell_ref &r, int rows) {
        int row = r.target->row();
        long want = (r.fixed & ROW_FIXED) ? row : static_cast<long>(row) + rows;
        if (want < 0 || want >= MAX_ROWS) {
            if (leaving_owner == nullptr) {
                leaving_owner = owner;
                leaving_target = r.target;
            }
            return;
        }
        if (want == final_row(r.target)) return;
        references.push_back(
            retarget{owner, node, corner, static_cast<int>(want), r.target->column()});
    }

    void plan_tree(cell *owner, expr_node *e, int rows) {
        while (e != nullptr) {
            if (e->op == OP_NUMBER || e->op == OP_STRING) return;
            if (e->op == OP_REF) {
                plan(owner, e, 0, reference_of(e), rows);
                return;
            }
            if (is_range_op(e->op)) {
                range_ref r = range_of(e);
                plan(owner, e, 1, r.from, rows);
                plan(owner, e, 2, r.to, rows);
                return;
            }
            // A copy leaves the references under @fixed as they are.
            if (e->op == OP_FIXED) rows = 0;
            plan_tree(owner, e->right(), rows);
            e = e->left();
        }
    }

    void plan_references() {
        for_each_record(0, 0, max_used_row, max_used_col, [this](cell *p) {
            if (p->expression == nullptr) return;
            plan_tree(p, p->expression, final_row(p) - p->row());
        });
        for (named_range *n = name_list; n != nullptr; n = n->next) {
            if (moves(n->from.target))
                names.push_back(
                    name_retarget{n, false, n->from.target->row(), n->from.target->column()});
            if (moves(n->to.target))
                names.push_back(
                    name_retarget{n, true, n->to.target->row(), n->to.target->column()});
        }
    }

    // The records of the rows that change place, as the walk finds them (memory follows the
    // cells, not the width of the range), taken out row by row and put back in the order of
    // their new rows, so that both passes go down the table.
    void move_records(const std::vector<uint32_t> &order) {
        struct taken {
            cell *record;
            int column;
        };
        size_t rows = place.size();
        std::vector<taken> records;
        std::vector<size_t> first(rows + 1, 0); // where each row's records start
        int next_row = 0;
        for_each_cell(box.r1, box.c1, box.r2, box.c2, [&](cell *p) {
            int i = p->row() - box.r1;
            if (place[i] == static_cast<uint32_t>(i)) return;
            for (; next_row <= i; next_row++)
                first[next_row] = records.size();
            records.push_back(taken{p, p->column()});
        });
        for (; next_row <= static_cast<int>(rows); next_row++)
            first[next_row] = records.size();
        for (size_t i = 0; i < rows; i++)
            for (size_t k = first[i]; k < first[i + 1]; k++)
                unlink_cell(box.r1 + static_cast<int>(i), records[k].column);
        for (size_t i = 0; i < rows; i++) {
            uint32_t from = order[i];
            for (size_t k = first[from]; k < first[from + 1]; k++)
                place_record(box.r1 + static_cast<int>(i), records[k].column, records[k].record);
        }
    }

    void set_references() {
        for (const retarget &r : references)
            point_reference(r.owner, r.node, r.corner, cell_at(r.row, r.column));
        if (!names.empty()) journal_names();
        for (const name_retarget &n : names)
            (n.second ? n.name->to : n.name->from).target = cell_at(n.row, n.column);
    }
};

} // namespace

void sort_rows(cell *a, cell *b, const sort_key *keys, size_t count) {
    area box = sorted_area(a, b);
    for (size_t k = 0; k < count; k++)
        if (keys[k].column < box.c1 || keys[k].column > box.c2) {
            show_message("Sort key %s lies outside the range", column_name(keys[k].column));
            return;
        }
    if (any_locked_in_range(box.r1, box.c1, box.r2, box.c2)) {
        show_message("Locked cells encountered. Nothing changed");
        return;
    }
    // Rows past the used ones are empty and stay last: they need no sorting.
    if (box.r2 > max_used_row) box.r2 = max_used_row;
    if (box.r2 <= box.r1 || count == 0) return;
    std::vector<uint32_t> order = sorted_order(box, keys, count);
    row_move move{box, std::vector<uint32_t>(order.size()), {}, {}};
    bool changed = false;
    for (size_t i = 0; i < order.size(); i++) {
        move.place[order[i]] = static_cast<uint32_t>(i);
        if (order[i] != i) changed = true;
    }
    if (!changed) return;
    move.plan_references();
    if (move.leaving_owner != nullptr) {
        char owner[16], target[16];
        snprintf(owner, sizeof owner, "%s%d", column_name(move.leaving_owner->column()),
                 move.leaving_owner->row());
        snprintf(target, sizeof target, "%s%d", column_name(move.leaving_target->column()),
                 move.leaving_target->row());
        show_message("Nothing sorted: %s refers to %s, which the sort would move off the table",
                     owner, target);
        return;
    }
    move.move_records(order);
    move.set_references();
}
