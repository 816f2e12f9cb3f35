// Undo and redo: the journal takes steps back and forward; the recalculation reads what that
// reached from the journal, as it does for any change.
#include "edit/undo.h"

#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"

namespace {

void take_steps(int count, bool undoing) {
    // A file being read must not reach into the history of the sheet that reads it.
    if (reading_file > 0) {
        show_message("Undo and redo are not run from a file");
        return;
    }
    if (count < 1) count = 1;
    int done = 0;
    const char *what = "";
    while (done < count && (undoing ? journal_undo(&what) : journal_redo(&what)))
        done++;
    if (done < count)
        show_message(undoing ? "Nothing to undo" : "Nothing to redo");
    else if (count == 1)
        show_status("%s: %s", undoing ? "Undone" : "Redone", what);
    else
        show_status("%s %d steps", undoing ? "Undone" : "Redone", done);
}

} // namespace

void undo_steps(int count) {
    take_steps(count, true);
}

void redo_steps(int count) {
    take_steps(count, false);
}
