// Recalculation: sweeps by rows or by columns, repeated while results change and the iteration
// limit allows. A sweep visits, in sweep order, the formulas marked since the last one (or
// every formula of the used sheet, when the full sweeps are switched on); a formula whose
// result changes marks its readers. Every cell is evaluated under the floating-point guard, whose
// trap is installed once and then stays, so one faulting cell is marked and the sweep goes on.
#include "recalc/recalc.h"

#include <cmath>
#include <csignal>
#include <cstring>

#include "eval/depend.h"
#include "eval/eval.h"
#include "eval/sweep.h"
#include "lang/set_command.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "model/progress.h"

long cells_evaluated = 0;

namespace {

// Where the last sweep found its first result still changing, in sweep order, for the message
// of a recalculation that stops at the iteration limit.
struct sweep_state {
    int first_changed_row = 0, first_changed_col = 0;
};
sweep_state sweep;

} // namespace

void reset_recalc() {
    sweep = sweep_state();
}

namespace {

// A result changed without error: the first of a sweep is remembered.
void count_change(int *changes, int row, int column) {
    if (*changes == 0) {
        sweep.first_changed_row = row;
        sweep.first_changed_col = column;
    }
    ++*changes;
}

// The trap leaves through the handler with the signal still blocked: the guard point saves no
// signal mask (saving it is a system call per evaluated cell), so it is unblocked here, on
// the rare path of a trapped evaluation.
void unblock_trap_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGFPE);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

double trapped_number() {
    return 0;
}

char *trapped_text() {
    return velaxstrdup("");
}

// One evaluation under the guard point. A trapped one is reported as "<lead> <cell name>",
// leaves ERROR and yields what trapped gives (0, or an empty string).
template <typename T, T (*evaluate)(expr_node *), T (*trapped)()>
T guarded(expr_node *tree, const char *lead, int row, int column) {
    if (sigsetjmp(eval_guard, 0) != 0) {
        unblock_trap_signal();
        show_message("%s %s", lead, cell_name(row, column));
        eval_error = ERROR;
        return trapped();
    }
    eval_error = NO_ERROR;
    eval_guard_armed = 1;
    T result = evaluate(tree);
    eval_guard_armed = 0;
    return result;
}

constexpr auto guarded_numeric = guarded<double, eval_numeric, trapped_number>;
constexpr auto guarded_string = guarded<char *, eval_string, trapped_text>;

const char *const sweep_trap = "Floating point exception";
const char *const entry_trap = "Floating point exception in cell";

// Whether the last recalc_cell changed what the cell's readers see: its value, its text or its
// error state.
bool readers_see_change = false;

bool same_number(double a, double b) {
    // A result that stays not-a-number has not changed.
    return a == b || (std::isnan(a) && std::isnan(b));
}

void recalc_number(cell *c, int row, int column, int *changes) {
    current_row = row;
    current_col = column;
    double v = guarded_numeric(c->expression, sweep_trap, row, column);
    readers_see_change = c->error_kind != eval_error || !same_number(v, c->value);
    c->error_kind = eval_error;
    if (eval_error == NO_ERROR && same_number(v, c->value)) return;
    c->value = v;
    // A failed cell is redrawn on every sweep but never keeps the recalculation going.
    if (eval_error == NO_ERROR) count_change(changes, row, column);
    c->flags |= HAS_VALUE | CHANGED;
    recalc_pending++;
}

void recalc_text(cell *c, int row, int column, int *changes) {
    current_row = row;
    current_col = column;
    char *s = guarded_string(c->expression, sweep_trap, row, column);
    readers_see_change = c->error_kind != eval_error;
    c->error_kind = eval_error;
    if (s == nullptr && c->label == nullptr) return;
    bool changed =
        c->label == nullptr || s == nullptr || strcmp(s, c->label) != 0 || eval_error != NO_ERROR;
    if (changed) {
        readers_see_change = true;
        c->flags |= CHANGED;
        recalc_pending++;
        if (eval_error == NO_ERROR) count_change(changes, row, column);
    }
    if (c->label != nullptr) velaxfree(c->label);
    c->label = s;
}

void recalc_position(cell *c, int *changes) {
    // A locked formula keeps its last result.
    if ((c->flags & LOCKED) || c->expression == nullptr) return;
    recalc_cell(c, c->row(), c->column(), changes);
}

// How far a sweep has come: the place of (row, column) in sweep order among the positions of
// the used sheet. Marked sweeps visit their cells in the same order, so the share grows
// smoothly through every sweep, and starts again with the next one.
long long sweep_place(int row, int column) {
    if (calc_order == 1) return static_cast<long long>(column) * (max_used_row + 1) + row;
    return static_cast<long long>(row) * (max_used_col + 1) + column;
}

// After an evaluation on entry: a changed error state is stored. The command entering the
// formula reported the change of the cell.
void note_entry_error(cell *c) {
    if (eval_error == c->error_kind) return;
    full_redraw++;
    c->error_kind = eval_error;
}

} // namespace

void recalc_cell(cell *c, int row, int column, int *changes) {
    cells_evaluated++;
    if (progress_due()) progress_report(sweep_place(row, column));
    if (c->flags & STRING_FORMULA)
        recalc_text(c, row, column, changes);
    else
        recalc_number(c, row, column, changes);
}

int recalc_pass() {
    int changes = 0;
    // Only the records there are: stretches of the table without cells are passed by.
    auto visit = [&changes](cell *p) { recalc_position(p, &changes); };
    if (calc_order == BY_ROWS) {
        for_each_record(0, 0, max_used_row, max_used_col, visit);
    } else if (calc_order == BY_COLUMNS) {
        for_each_record_by_columns(0, 0, max_used_row, max_used_col, visit);
    } else {
        show_message("Internal error calc_order");
    }
    return changes;
}

namespace {

// What a formula leaves behind after its visit: formulas that failed, locked ones and volatile
// ones stay marked, as full sweeps visit them every time.
void keep_if_revisited(cell *c) {
    if (c->error_kind != NO_ERROR || (c->flags & LOCKED) || is_volatile(c->expression))
        depend_keep(c);
}

void visit_whole(cell *c, int *changes) {
    if (c->expression == nullptr) return;
    c->flags &= ~DIRTY;
    if (!(c->flags & LOCKED)) {
        readers_see_change = false;
        int before = *changes;
        recalc_cell(c, c->row(), c->column(), changes);
        // A change of error state alone calls for no further sweep: the formulas that read the
        // cell and were visited before it are marked for the next recalculation.
        if (readers_see_change && *changes == before) depend_mark_readers(c->row(), c->column());
    }
    keep_if_revisited(c);
}

// One sweep of every formula, in order.
int sweep_whole() {
    int changes = 0;
    auto visit = [&changes](cell *p) { visit_whole(p, &changes); };
    if (calc_order == BY_ROWS)
        for_each_record(0, 0, max_used_row, max_used_col, visit);
    else
        for_each_record_by_columns(0, 0, max_used_row, max_used_col, visit);
    return changes;
}

// Sweeps of the marked formulas only. A formula that is not marked would give what it holds,
// so the sweeps, their number and what they report are those of full sweeps. When most of the
// sheet is marked, the sweeps go over every formula until the recalculation ends.
int sweep_marked() {
    sweep_kind kind = depend_begin_sweep();
    for (;;) {
        if (kind == SWEEP_NOTHING) return 0;
        int changes = 0;
        if (kind == SWEEP_WHOLE) {
            changes = sweep_whole();
        } else {
            int row, column;
            while (cell *c = depend_next(&row, &column)) {
                if (!(c->flags & LOCKED)) {
                    readers_see_change = false;
                    recalc_cell(c, row, column, &changes);
                    if (readers_see_change) depend_mark_readers(row, column);
                }
                keep_if_revisited(c);
            }
        }
        if (changes == 0) return 0;
        if (++iteration > iteration_limit) {
            if (kind == SWEEP_WHOLE) depend_sweep_whole_next();
            return changes;
        }
        if (kind == SWEEP_MARKED) kind = depend_begin_sweep();
    }
}

int sweep_all() {
    int changes;
    for (;;) {
        changes = recalc_pass();
        if (changes == 0) break;
        if (++iteration > iteration_limit) break;
    }
    return changes;
}

} // namespace

void recalc_all() {
    iteration = 1;
    progress_begin(static_cast<long long>(max_used_row + 1) * (max_used_col + 1), "Recalculating");
    install_fpe_trap();
    int changes;
    if (full_recalc) {
        depend_mark_all();
        changes = sweep_all();
    } else if (calc_order != BY_COLUMNS && calc_order != BY_ROWS) {
        show_message("Internal error calc_order");
        changes = 0;
    } else {
        changes = sweep_marked();
    }
    if (iteration_limit > 1 && changes != 0) {
        const char *where = cell_name(sweep.first_changed_row, sweep.first_changed_col);
        if (changes == 1)
            show_message("Still changing after %d iterations (%s)", iteration_limit - 1, where);
        else
            show_message("Still changing after %d iterations (%s and %d more)", iteration_limit - 1,
                         where, changes - 1);
    }
    progress_end();
}

void set_iterations(int n) {
    set_number_option(*option_named("iterations"), n);
}

namespace {

// A formula entered is evaluated as the cell it is entered in: @myrow and @mycol give that
// cell's place, not the place of whatever formula a recalculation visited last.
void enter_position(const cell *c) {
    current_row = c->row();
    current_col = c->column();
}

} // namespace

namespace {

template <typename T, T (*guarded_evaluation)(expr_node *, const char *, int, int)>
T entry_evaluation(cell *c, expr_node *tree) {
    illegal_expression = false;
    install_fpe_trap();
    enter_position(c);
    T result = guarded_evaluation(tree, entry_trap, c->row(), c->column());
    note_entry_error(c);
    return result;
}

} // namespace

double entry_numeric(cell *c, expr_node *tree) {
    return entry_evaluation<double, guarded_numeric>(c, tree);
}

char *entry_string(cell *c, expr_node *tree) {
    return entry_evaluation<char *, guarded_string>(c, tree);
}
