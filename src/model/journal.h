// The journal of changes to the sheet, kept step by step so that undo and redo can take a
// step back and give it again.
//
// A step is one command line or one key action. While a step is open, every change to the
// sheet is written down just before it happens, as one of the change kinds below: the former
// contents of a cell record, a table slot that took another record, rows or columns shifted,
// the attributes of rows or columns, the named ranges, the options. Cell records keep their
// identity: a record that leaves the table stays with the step that took it out (formulas and
// names point at records), so putting it back restores every reference to it.
//
// Taking a step back performs the inverse of each change, last first, while a new step is
// recorded; that new step is the one that gives the change again, and the other way round. A
// step holds what it changed and nothing else, so its memory follows the size of the change.
#pragma once
#include <cstddef>
#include <cstdint>

struct cell;

// Cell flag bits of the journal; they never leave the record they are set on.
enum : uint16_t {
    JOURNALED = 0x100,  // the record's former contents (or its making) are in the open step
    IN_HISTORY = 0x200, // out of the table, kept by the history so that undo can put it back
    // Released, and passed over when the deleted-cell list was recycled: on no list, kept by
    // the history alone (it stays marked released for the rest of the program).
    OFF_DELETE_LIST = 0x400,
};
constexpr uint16_t JOURNAL_FLAGS = JOURNALED | IN_HISTORY | OFF_DELETE_LIST;

// Whether changes are being written down now.
bool journal_recording();

// A step begins and ends; steps nest (a line that reads a file is one step with the lines of
// the file), and only the outermost one counts. A step that changed nothing leaves no trace.
void journal_begin();
void journal_end();
// What the open step is called in messages ("let B3", "delete rows 4:6"); the first name given
// to a step stays.
void journal_describe(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Names the open step by a command line: its first word and what follows up to the first blank
// or "=" ("let B3", "merge \"f.dat\"").
void journal_describe_line(const char *line);

// What the model reports before it changes the sheet. Each also does the rest of the report:
// the cell is marked for redrawing, the sheet modified, a recalculation due, and the change
// noted for the recalculation (below).
// The contents of a record in the table are about to change.
void journal_cell(cell *c);
// The slot at (row, column) goes from holding before to holding after (either may be null). A
// record made in an empty place holds nothing yet: that is no change of the sheet.
void journal_slot(int row, int column, cell *before, cell *after);
// shift_rows or shift_columns(first, last, n) is about to run.
void journal_shift(bool rows, int first, int last, int n);
// The hidden flags of rows first .. last, or the widths, formats and hidden flags of columns
// first .. last, are about to change.
void journal_lines(bool rows, int first, int last);
// The named ranges are about to change.
void journal_names();
// An empty record made by naming a cell, in a line that then failed, goes again without a trace:
// out of its slot and back to the free records, and out of the open step that made it. A record
// that holds anything, or that the step found there, stays.
void unmake_record(cell *made);
// The sheet is about to be replaced by another (get): the history is forgotten and nothing
// more of the open step is written down.
void journal_forget();
// The sheet was saved (or read) as it stands: reaching this state again clears the modified
// mark.
void journal_saved();
// Whether the sheet changed since it was last saved or read.
bool journal_modified();

// Undo and redo. Each takes one step and returns false when there was none. description gets
// the step's name (it stays valid until the next step).
bool journal_undo(const char **description);
bool journal_redo(const char **description);

// What an undo or redo that shifted lines did, in the order it did it, for the index of readers
// to follow: the shifts, as the lines from first on moving by n (for n < 0 the lines first ..
// first - n - 1 were emptied and those after them moved back into their places); the slots
// whose record changed, at their position when they changed and with the number of shifts made
// before; and the records whose contents were put back.
struct journal_move {
    bool rows;
    int first, n;
};
struct journal_spot {
    int row, column;
    int moves_before;
    cell *out, *in; // the record taken out of the slot and the one put in (either may be null)
};
struct journal_reach {
    long moves;
    const journal_move *move_list;
    long spots;
    const journal_spot *spot_list;
    long records;
    cell *const *record_list;
};

// The changes since the recalculation last read them, in the order they happened, kept whether
// or not the history keeps the step (none may be open, or it may have grown too big to keep):
// the operations above note them as they report, and the recalculation reads them instead of
// being told by each command. A change is a position whose contents changed (as it stood then),
// the lines from first on moving by n (as a journal_move), or an undo or redo that shifted
// lines (one journal_reach). Too many changes, or an order the index of readers cannot follow
// (shifts after an undo that shifted), become "everything changed".
enum class change_kind_noted : uint8_t { contents, move, restored };
struct noted_change {
    change_kind_noted kind;
    bool rows;       // move: rows or columns
    int row, column; // contents: the position; move: first and n; restored: which reach
};
struct journal_changes {
    bool everything; // every formula must be looked at again
    long count;
    const noted_change *list;
};
journal_changes journal_changes_since();
journal_reach journal_restored(int which);
// The recalculation has read the changes: the list starts afresh (its memory kept).
void journal_changes_read();
// Every formula must be looked at again: the sheet was read afresh, or the recalculate key.
void journal_note_everything();
// A number took an empty place without a record (a bare number of the table).
void journal_bare(int row, int column);

// The history holds at most undomemory megabytes (an option); the oldest steps are dropped
// past it. A single step that grows past that bound stops being written down at once (its
// memory freed); it cannot be undone, the history before it is dropped with it (it would lead
// back to states the sheet never passed through), and its end says "Too big to undo: <step>".
// Memory the history holds now, and the number of steps to undo and to redo.
size_t journal_bytes();
long journal_undo_count();
long journal_redo_count();
// Forgets the history and every mark, as at start-up.
void reset_journal();
