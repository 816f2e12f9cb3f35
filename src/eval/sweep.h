// The sweep scheduler: the formulas marked for the recalculation, and the order in which a sweep
// visits them. The readers index (depend.h) marks formulas here; the recalculation takes them.
#pragma once

struct cell;

// Marks the formula of c for recalculation: those after the cell being visited, in sweep order,
// are visited in this sweep, the others in the next. A cell without a formula, one marked
// already and a released one are passed by.
void sweep_mark(cell *c);
// Marks even a cell whose mark was copied from another record with its contents.
void sweep_mark_anew(cell *c);
// Forgets the list of marked formulas before every formula is marked afresh.
void sweep_forget_marks();

// The recalculation's side of the marks. A sweep visits the marked cells in sweep order.
// Takes the pending marks (rebuilding everything first when all is marked) for a new sweep:
// SWEEP_NOTHING when nothing is marked, SWEEP_MARKED to visit the marked cells through
// depend_next, SWEEP_WHOLE when so much of the sheet is marked that visiting every formula in
// order (clearing its mark, and keeping those depend_keep keeps) costs less.
enum sweep_kind { SWEEP_NOTHING, SWEEP_MARKED, SWEEP_WHOLE };
sweep_kind depend_begin_sweep();
// The recalculation ended with whole sweeps still changing: the next one sweeps everything.
void depend_sweep_whole_next();
// The next marked cell of this sweep and its position; null when the sweep is done.
cell *depend_next(int *row, int *column);
// Keeps the cell just visited marked for the next sweep.
void depend_keep(cell *c);
// Forgets the marks and the sweep under way, as at start-up.
void reset_sweep();
