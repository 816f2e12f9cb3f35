// Recalculation: sweeps of the used part of the sheet, by rows or by columns, repeated while
// results change and the iteration limit allows. Every cell is evaluated under the
// floating-point guard, so one faulting cell is marked and the sweep goes on.
#include "eval/recalc.h"

#include <csignal>
#include <cstring>

#include "eval/eval.h"
#include "lang/set_command.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"

int iteration = 1;

void reset_recalc() {
    iteration = 1;
}

namespace {

// One evaluation under the guard point. A trapped one is reported as "<lead> <cell name>",
// leaves ERROR and yields 0, or an empty string.
double guarded_numeric(expr_node *tree, const char *lead, int row, int column) {
    if (sigsetjmp(eval_guard, 1) != 0) {
        show_message("%s %s", lead, cell_name(row, column));
        eval_error = ERROR;
        return 0;
    }
    eval_error = 0;
    eval_guard_armed = 1;
    double v = eval_numeric(tree);
    eval_guard_armed = 0;
    return v;
}

char *guarded_string(expr_node *tree, const char *lead, int row, int column) {
    if (sigsetjmp(eval_guard, 1) != 0) {
        show_message("%s %s", lead, cell_name(row, column));
        eval_error = ERROR;
        return velaxstrdup("");
    }
    eval_error = 0;
    eval_guard_armed = 1;
    char *s = eval_string(tree);
    eval_guard_armed = 0;
    return s;
}

const char *const sweep_trap = "Floating point exception";
const char *const entry_trap = "Floating point exception in cell";

void recalc_number(cell *c, int row, int column, int *changes) {
    current_row = row;
    current_col = column;
    double v = guarded_numeric(c->expression, sweep_trap, row, column);
    c->error_kind = static_cast<uint8_t>(eval_error);
    if (eval_error == 0 && v == c->value) return;
    c->value = v;
    // A failed cell is redrawn on every sweep but never keeps the recalculation going.
    if (eval_error == 0) ++*changes;
    c->flags |= HAS_VALUE | CHANGED;
    recalc_pending++;
}

void recalc_text(cell *c, int row, int column, int *changes) {
    current_row = row;
    current_col = column;
    char *s = guarded_string(c->expression, sweep_trap, row, column);
    c->error_kind = static_cast<uint8_t>(eval_error);
    if (s == nullptr && c->label == nullptr) return;
    bool changed =
        c->label == nullptr || s == nullptr || strcmp(s, c->label) != 0 || eval_error != 0;
    if (changed) {
        c->flags |= CHANGED;
        recalc_pending++;
        if (eval_error == 0) ++*changes;
    }
    if (c->label != nullptr) velaxfree(c->label);
    c->label = s;
}

void recalc_position(int row, int column, int *changes) {
    cell *c = cell_if_any(row, column);
    // A locked formula keeps its last result.
    if (c == nullptr || (c->flags & LOCKED) || c->expression == nullptr) return;
    recalc_cell(c, row, column, changes);
}

// After an evaluation on entry: a changed error state is stored and the cell redrawn.
void note_entry_error(cell *c) {
    if (eval_error == c->error_kind) return;
    c->flags |= CHANGED;
    recalc_pending++;
    sheet_modified++;
    full_redraw++;
    c->error_kind = static_cast<uint8_t>(eval_error);
}

} // namespace

void recalc_cell(cell *c, int row, int column, int *changes) {
    if (c->flags & STRING_FORMULA)
        recalc_text(c, row, column, changes);
    else
        recalc_number(c, row, column, changes);
}

int recalc_pass() {
    int changes = 0;
    if (calc_order == 2) {
        for (int r = 0; r <= max_used_row; r++)
            for (int c = 0; c <= max_used_col; c++)
                recalc_position(r, c, &changes);
    } else if (calc_order == 1) {
        for (int c = 0; c <= max_used_col; c++)
            for (int r = 0; r <= max_used_row; r++)
                recalc_position(r, c, &changes);
    } else {
        show_message("Internal error calc_order");
    }
    return changes;
}

void recalc_all() {
    iteration = 1;
    install_fpe_trap();
    int changes;
    for (;;) {
        changes = recalc_pass();
        if (changes == 0) break;
        if (++iteration > iteration_limit) break;
    }
    if (iteration_limit > 1 && changes != 0)
        show_message("Still changing after %d iterations", iteration_limit - 1);
    restore_fpe_handler();
}

void set_iterations(int n) {
    set_number_option(*option_named("iterations"), n);
}

double entry_numeric(cell *c, expr_node *tree) {
    illegal_expression = 0;
    install_fpe_trap();
    double v = guarded_numeric(tree, entry_trap, c->row, c->column);
    note_entry_error(c);
    restore_fpe_handler();
    return v;
}

char *entry_string(cell *c, expr_node *tree) {
    illegal_expression = 0;
    install_fpe_trap();
    char *s = guarded_string(tree, entry_trap, c->row, c->column);
    note_entry_error(c);
    restore_fpe_handler();
    return s;
}
