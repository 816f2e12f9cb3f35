// Reference repair: when cells leave the table (rows or columns deleted, a sheet emptied), the
// formulas and names that pointed at them are re-pointed at the cells that stand at their places
// now, and a deletion can be watched for the references it made name other cells.
#include "model/references.h"

#include <utility>

#include "model/area.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/journal.h"
#include "model/names.h"

namespace {

// A reference whose target still stands in its own slot already names the right cell; any
// other (released, or recycled since a deletion) is re-pointed at its recorded position. The
// record to re-point it at, or null when it stays.
cell *relinked(const cell *t) {
    if (cell_if_any(t->row(), t->column()) == t) return nullptr;
    return cell_at(t->row(), t->column());
}

bool stands(const cell *t) {
    return cell_if_any(t->row(), t->column()) == t;
}

bool needs_relink(const expr_node *e) {
    return !for_each_reference(e, [](const expr_node *n) {
        if (n->op == OP_REF) return stands(n->target());
        return stands(n->from_target()) && stands(n->to_target());
    });
}

// The lines being deleted while references are re-pointed, and what the re-pointing did to
// formulas: references to deleted cells that now name other cells.
struct relink_state {
    bool watching = false;
    bool rows = true; // rows are re-pointed after they close up, columns before
    int first = 0, count = 0;
    relink_report found;
};
relink_state relinking;

int along(const cell *t) {
    return relinking.rows ? t->row() : t->column();
}

bool deleted_here(const cell *t) {
    return (t->flags & ON_DELETE_LIST) && along(t) >= relinking.first &&
           along(t) < relinking.first + relinking.count;
}

// A place along the deleted lines, once they have closed up.
int final_place(int x) {
    if (relinking.rows || x < relinking.first + relinking.count) return x;
    return x - relinking.count;
}

// Where a corner stood before the deletion: a deleted cell keeps its place; a cell that moved
// up to close the rows came from further down.
int former_place(const cell *t) {
    int x = along(t);
    if (t->flags & ON_DELETE_LIST) return x;
    return relinking.rows && x >= relinking.first ? x + relinking.count : x;
}

// Where what stood at a place before the deletion stands after it; kept places shrink to the
// deleted lines' first, which is past the end of a range that ends among them.
int surviving_place(int x, bool upper) {
    if (x < relinking.first) return x;
    if (x >= relinking.first + relinking.count) return x - relinking.count;
    return upper ? relinking.first - 1 : relinking.first;
}

// Where a cell stands once the lines have closed up (rows have already).
void final_position(const cell *t, int *row, int *column) {
    *row = t->row();
    *column = relinking.rows ? t->column() : final_place(t->column());
}

bool before(int row, int column, int other_row, int other_column) {
    return row < other_row || (row == other_row && column < other_column);
}

void note_relinked(const cell *formula, bool self) {
    int row, column;
    final_position(formula, &row, &column);
    relink_report &r = relinking.found;
    if (r.references == 0 || before(row, column, r.first_row, r.first_col)) {
        r.first_row = row;
        r.first_col = column;
    }
    r.references++;
    if (self && (r.self_row < 0 || before(row, column, r.self_row, r.self_col))) {
        r.self_row = row;
        r.self_col = column;
    }
}

// A reference to a deleted cell now names the cell at its place.
void judge_reference(const cell *formula, const cell *old, const cell *now) {
    if (!deleted_here(old)) return;
    int row, column, now_row, now_column;
    final_position(formula, &row, &column);
    final_position(now, &now_row, &now_column);
    note_relinked(formula, row == now_row && column == now_column);
}

// A range with a deleted corner names other cells when, once the lines have closed up, it
// reaches past what is left of the cells it covered.
void judge_range(const cell *formula, const cell *old_from, const cell *old_to,
                 const expr_node *e) {
    if (!deleted_here(old_from) && !deleted_here(old_to)) return;
    int a = former_place(old_from), b = former_place(old_to);
    if (a > b) std::swap(a, b);
    int kept_low = surviving_place(a, false), kept_high = surviving_place(b, true);
    int low = final_place(along(e->from_target())), high = final_place(along(e->to_target()));
    if (low > high) std::swap(low, high);
    if (low >= kept_low && high <= kept_high) return;
    // The formula's own cell among the cells gained.
    area box = sorted_area(e->from_target(), e->to_target());
    int row, column;
    final_position(formula, &row, &column);
    int place = relinking.rows ? row : column, across = relinking.rows ? column : row;
    int across_low = relinking.rows ? box.c1 : box.r1;
    int across_high = relinking.rows ? box.c2 : box.r2;
    bool self = place >= low && place <= high && (place < kept_low || place > kept_high) &&
                across >= across_low && across <= across_high;
    note_relinked(formula, self);
}

// Re-points one reference or range of the formula's tree; true when it named another cell.
bool relink_reference(expr_node *e, const cell *formula) {
    if (e->op == OP_REF) {
        cell *old = e->target();
        cell *t = relinked(old);
        if (t == nullptr) return false;
        e->set_target(t);
        if (relinking.watching) judge_reference(formula, old, t);
        return true;
    }
    cell *old_from = e->from_target(), *old_to = e->to_target();
    cell *from = relinked(old_from);
    if (from != nullptr) e->set_from_target(from);
    cell *to = relinked(old_to);
    if (to != nullptr) e->set_to_target(to);
    if (relinking.watching && (from != nullptr || to != nullptr))
        judge_range(formula, old_from, old_to, e);
    return from != nullptr || to != nullptr;
}

// True when a reference of the tree was re-pointed.
bool relink_tree(expr_node *e, const cell *formula) {
    bool changed = false;
    for_each_reference(e, [formula, &changed](expr_node *n) {
        if (relink_reference(n, formula)) changed = true;
        return true;
    });
    return changed;
}

} // namespace

void sync_references() {
    relink_names();
    for_each_record(0, 0, max_used_row, max_used_col, [](cell *p) { relink_references(p); });
}

bool relink_references(cell *c) {
    if (c->expression == nullptr) return false;
    // The formula's former references go to the undo history before they change.
    if (journal_recording() && needs_relink(c->expression)) journal_cell(c);
    return relink_tree(c->expression, c);
}

void watch_relinking(bool rows, int first, int count) {
    relinking = relink_state();
    relinking.watching = true;
    relinking.rows = rows;
    relinking.first = first;
    relinking.count = count;
}

relink_report relinking_seen() {
    relink_report r = relinking.found;
    relinking = relink_state();
    return r;
}

void reset_relinking() {
    relinking = relink_state();
}

void point_reference(cell *owner, expr_node *node, int corner, cell *target) {
    journal_cell(owner);
    if (corner == 0)
        node->set_target(target);
    else if (corner == 1)
        node->set_from_target(target);
    else
        node->set_to_target(target);
}
