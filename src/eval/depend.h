// Who reads whom: for every formula, the cells and ranges it names, kept so that a change to
// one cell finds the formulas that read it without looking at the rest of the sheet, to be
// marked for the next recalculation (sweep.h). What changed (contents, shifts of lines,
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

// Brings the index up to date with what changed (taking it afresh from the sheet, every formula
// marked, when everything is marked or an option that changes results changed) before a sweep.
void depend_prepare_sweep();
// Marks the readers of (row, column), whose result just changed during the sweep: those after
// it in sweep order are visited in this sweep, the others in the next.
void depend_mark_readers(int row, int column);
// Forgets the index, as at start-up: the next recalculation starts from the whole sheet.
void reset_depend();
// True when the index is being kept (incremental recalculation is in force).
bool depend_active();
