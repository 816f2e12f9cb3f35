// Evaluation of formulas: the error state every evaluator reports through, the numeric
// evaluator, the string evaluator's entry point, the math guard, the floating-point trap
// with the one guard point that every evaluating caller shares, and the readers of range and
// pair nodes that both evaluators use.
#pragma once
#include <csetjmp>
#include <csignal>
#include <cstdint>

#include "model/area.h"
#include "model/cell_table.h"

struct cell;
struct expr_node;

// Error state of the evaluation in progress (error_code is the cell table's): the caller sets it
// to NO_ERROR, every event overwrites it.
extern error_code eval_error;
// Set when the evaluator meets a node it cannot evaluate as a number.
extern bool illegal_expression;
// The cell being recalculated, for @myrow and @mycol.
extern int current_row, current_col;
// The number of the recalculation's sweep in progress, from 1, for @numiter.
extern int iteration;

// No evaluation in progress and no trouble left from one.
void reset_evaluator();

// The number a tree stands for; never fails (trouble is left in eval_error).
double eval_numeric(expr_node *e);
// The text a string tree stands for: an owned string (velaxmalloc), or null for no string.
char *eval_string(expr_node *e);

// The library call with errno cleared first; a non-zero errno afterwards sets ERROR.
double call_math1(double (*f)(double), double x);
double call_math2(double (*f)(double, double), double x, double y);

// The guard point. A caller installs the trap, then `if (sigsetjmp(eval_guard, 1) != 0)` takes
// the path of a trapped evaluation; otherwise it sets eval_guard_armed, evaluates and clears it.
// The trap stays installed after the evaluation.
extern sigjmp_buf eval_guard;
// Non-zero only while an evaluation runs above a live guard point.
extern volatile sig_atomic_t eval_guard_armed;
// Clears the pending exception flags, re-arms itself and resumes at the guard point with 1.
// Outside an armed guard there is nowhere to resume: the signal goes to the handler that the
// trap found when it was installed.
void fpe_trap(int signal_number);
// Installs the trap, remembering the handler it replaces; once installed it stays, and
// installing it again costs no system call.
void install_fpe_trap();
// Puts back the handler that the trap found when it was installed, unless another handler has
// replaced the trap since (the reset of the evaluator, and a signal passed on).
void restore_fpe_handler();

// The cell named by column letters (owned; freed here) and a row number; null when none.
cell *cell_by_name(char *letters, double row);

// The rectangle of a range node with its corners sorted, whichever two opposite corners the
// formula names.
area range_bounds(const expr_node *range);

// The two operands of a pair node (the branches of a conditional, the last two arguments of a
// three-argument function); a missing pair gives missing operands.
expr_node *first_of(const expr_node *pair);
expr_node *second_of(const expr_node *pair);

// A double truncated toward zero into an int; not-a-number gives 0 and values beyond the
// range of int give its nearest end.
int truncate_to_int(double x);
