// Recalculation of the whole sheet: sweeps of the used rectangle by rows or by columns,
// repeated while results change, and the guarded evaluation of a newly entered formula.
#pragma once

struct cell;
struct expr_node;

// Formulas evaluated by recalculations since the program started: what a recalculation cost.
extern long cells_evaluated;
void reset_recalc();

void recalc_all();
// One sweep; returns the number of cells whose result changed without error.
int recalc_pass();
// Evaluates the cell's formula, stores the result, adds 1 to *changes when it changed.
void recalc_cell(cell *c, int row, int column, int *changes);
// The iterations option, as `set iterations = n` sets it: a count below 1 is refused and the
// limit becomes 1.
void set_iterations(int n);

// Evaluation of a newly entered formula for the cell c (let, label, leftstring, rightstring):
// clears illegal_expression, evaluates under the floating-point guard, and when the error state
// differs from the cell's, stores it and marks the cell changed. The caller then tests
// illegal_expression and decides what to keep. entry_string returns an owned string or null.
double entry_numeric(cell *c, expr_node *tree);
char *entry_string(cell *c, expr_node *tree);
