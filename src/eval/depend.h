// Who reads whom: for every formula, the cells and ranges it names, kept so that a change to
// one cell finds the formulas that read it without looking at the rest of the sheet; and the
// set of formulas marked for the next recalculation.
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
// for reading a file, the recalculate key, and options that change results.
void depend_mark_all();
// The contents of the cell at (row, column) changed (value, text, formula or error state, or
// it went away): its readers are marked, and its formula, if any, is indexed and marked.
void depend_cell_changed(int row, int column);
// The same for every position of a rectangle.
void depend_area_changed(int first_row, int first_col, int last_row, int last_col);
// Rows (columns) from first on moved by n, down (right) for n > 0; for n < 0 the lines first ..
// first - n - 1 were removed, their records released, and those after them moved back into
// their places. Called after the records moved: the index follows them, and formulas whose
// ranges now cover other cells are marked. Formulas that named removed cells are found and
// marked when their references are synchronised.
void depend_rows_moved(int first, int n);
void depend_columns_moved(int first, int n);
// An undo or redo that shifted lines, told in the order it did things (journal_last_reach): the
// shifts (as for depend_rows_moved / depend_columns_moved), the slots whose record changed and
// the records whose contents changed. Readers of records that come back into the table are found
// where the index keeps them before the shifts are followed.
void depend_lines_restored(const journal_reach &reach);
// sync_references for commands that released cells: only the formulas that can name a released
// record (found through the index) are re-pointed, and those re-pointed are marked.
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
