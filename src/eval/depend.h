// Who reads whom: for every formula, the cells and ranges it names, kept so that a change to
// one cell finds the formulas that read it without looking at the rest of the sheet; and the
// set of formulas marked for the next recalculation. What changed (contents, shifts of lines,
// undo and redo) is read from the journal, in the order it happened, before the index is used.
//
// The index may hold more readers than there are (a formula that was replaced leaves its old
// entries until the next rebuild): a reader marked for nothing is evaluated again and gives the
// same result, so only a missing reader would matter, and every formula entered is indexed.
#pragma once
#include <cstdint>

#include "model/journal.h"

struct cell;
struct expr_node;

// When set, every recalculation sweeps the whole used sheet as many times as it takes, and the
// index is not kept; the marks are rebuilt from the whole sheet when it is cleared again.
// Built on with -DVELA_FULL_RECALC=ON.
extern bool full_recalc;

// Every formula of the sheet is marked and the index rebuilt before the next recalculation:
// for reading a file, the recalculate key, options that change results, and every sweep of the
// whole sheet. What changed until now need not be read.
void depend_mark_all();
// sync_references for commands that released cells: only the formulas that can name a released
// record (found through the index, once it has read what changed) are re-pointed, and those
// re-pointed are marked.
void depend_sync_references();

// Formulas that call a function whose value can change with no cell it names changing (the
// VOLATILE rows of the functions table).
bool is_volatile(const expr_node *e);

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
// Marks the readers of (row, column), whose result just changed during the sweep: those after
// it in sweep order are visited in this sweep, the others in the next.
void depend_mark_readers(int row, int column);
// Keeps the cell just visited marked for the next sweep.
void depend_keep(cell *c);
// Forgets the index and the marks, as at start-up: the next recalculation starts from the
// whole sheet.
void reset_depend();
// True when the index is being kept (incremental recalculation is in force).
bool depend_active();
