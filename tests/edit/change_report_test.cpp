// Every command and key action changes the sheet through the model's write operations alone,
// which report the change themselves: after each, the step is in the history and undo gives the
// sheet back exactly, the sheet is marked modified (and clean again once undone), and the
// recalculation, reading what changed from the journal, agrees with a sweep of the whole sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "edit/cell_commands.h"
#include "edit/rowcol.h"
#include "edit/undo.h"
#include "eval/depend.h"
#include "io/datafile.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/journal.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

// Formulas that read single cells, ranges, names and labels, across rows and columns that the
// actions move, so that a change missed by the recalculation shows in some result.
const char *const fixture[] = {
    "let A0 = 1",
    "let A1 = A0*2",
    "let A2 = 3",
    "let A3 = A1+A2",
    "let B0 = @sum(A0:A3)",
    "let B1 = @sum(A0:A3)+@sum(C0:C3)",
    "let B2 = A2+C3",
    "let B3 = B2*10+E4",
    "label C0 = \"t\"",
    "leftstring C1 = C0#\"u\"",
    "let C3 = 5",
    "let C4 = @count(A0:B3)",
    "define \"alpha\" A2",
    "let D0 = alpha*100",
    "let D4 = @max(B0:B3)",
    "let E4 = 7",
    "let E0 = A4+C5",
    "let E2 = @rnd((A2+2)/2)",
    "lock E4",
    "hide 6",
};

// What the user sees of every cell: value, error state, what it holds, its text.
std::string results() {
    std::string s;
    char buf[200];
    for (int r = 0; r <= max_used_row; r++)
        for (int c = 0; c <= max_used_col; c++) {
            const cell *p = cell_if_any(r, c);
            if (p == nullptr) continue;
            snprintf(buf, sizeof buf, "%s%d=%a/%d/%d/%s ", column_name(c), r, p->value,
                     p->error_kind, p->flags & (HAS_VALUE | LOCKED | STRING_FORMULA),
                     p->label != nullptr ? p->label : "-");
            s += buf;
        }
    return s;
}

std::string saved_text() {
    return captured([](FILE *out) { write_data(out, 0, 0, max_used_row, max_used_col); });
}

// As the program does after each line or key action.
void settle() {
    if (autocalc && (recalc_pending || full_redraw)) recalc_all();
    recalc_pending = 0;
    full_redraw = 0;
}

struct action {
    const char *name;
    int row, column; // where the cursor stands
    std::function<void()> run;
};

void line(const char *text) {
    perform_line(text);
}

// Runs an action as one key action (a command line names its own step), then checks the
// history, the modified mark and the results against full sweeps, after the action, its undo
// and its redo.
void check(const action &a) {
    SCOPED_TRACE(a.name);
    fresh_sheet();
    for (const char *l : fixture)
        perform_line(l);
    // A deleted row for the pulls to bring back, and the sheet saved as it stands.
    perform_line("erase E0");
    recalc_all();
    journal_saved();
    sheet_modified = 0;
    recalc_pending = 0;
    cursor_row = a.row;
    cursor_col = a.column;
    std::string text_before = saved_text(), results_before = results();
    long steps = journal_undo_count();
    journal_begin();
    journal_describe("%s", a.name);
    a.run();
    journal_end();
    EXPECT_NE(sheet_modified, 0) << "not marked modified";
    std::string said;
    for (const std::string &m : messages_shown())
        said += " | " + m;
    EXPECT_EQ(journal_undo_count(), steps + 1) << "no step recorded" << said;
    settle();
    std::string results_after = results();

    undo_steps(1);
    settle();
    EXPECT_EQ(saved_text(), text_before) << "undo did not give the sheet back";
    EXPECT_EQ(results(), results_before) << "results after undo";
    EXPECT_EQ(sheet_modified, 0) << "back at the saved state but marked modified";

    redo_steps(1);
    settle();
    EXPECT_NE(sheet_modified, 0);
    EXPECT_EQ(results(), results_after) << "results after redo";

    // The whole sheet swept as many times as it takes agrees with what the changes reached.
    full_recalc = true;
    recalc_all();
    full_recalc = false;
    EXPECT_EQ(results(), results_after) << "incremental results differ from full sweeps";
}

TEST(ChangeReport, EveryCommandAndKeyActionReportsWhatItChanged) {
    scratch_dir dir;
    std::string merge_file = dir / "part.dat";
    spit(merge_file, "let A2 = 40\nlet F0 = A0+A2\nlet A3 = F0\n");
    std::string merge_line = "merge \"" + merge_file + "\"";
    const action actions[] = {
        {"let number", 0, 0, [] { line("let A2 = 9"); }},
        {"let formula", 0, 0, [] { line("let A2 = C3*2"); }},
        {"let over a formula", 0, 0, [] { line("let B2 = 4"); }},
        {"label", 0, 0, [] { line("label A2 = \"x\""); }},
        {"leftstring formula", 0, 0, [] { line("leftstring C0 = A0#\"v\""); }},
        {"rightstring", 0, 0, [] { line("rightstring C0 = \"r\""); }},
        {"erase", 0, 0, [] { line("erase A1:A2"); }},
        {"erase a read range's corner", 0, 0, [] { line("erase A0"); }},
        {"copy", 0, 0, [] { line("copy A5:A8 A0:A3"); }},
        {"copy onto read cells", 0, 0, [] { line("copy C3:C4 A0:A1"); }},
        {"fill", 0, 0, [] { line("fill A0:A3 10 1"); }},
        {"value", 0, 0, [] { line("value A1:B3"); }},
        {"lock", 0, 0, [] { line("lock A0:B1"); }},
        {"unlock", 0, 0, [] { line("unlock E4"); }},
        {"fmt", 0, 0, [] { line("fmt A0:A3 \"0.00\""); }},
        {"format", 0, 0, [] { line("format A 12 3 0"); }},
        {"define", 0, 0, [] { line("define \"middle\" A0:A3"); }},
        {"define with autolabel", 0, 0, [] { line("define \"kappa\" E1"); }},
        {"undefine", 0, 0, [] { line("undefine A2"); }},
        {"set", 0, 0, [] { line("set bycols"); }},
        {"set iterations", 0, 0, [] { line("set iterations = 4"); }},
        {"set rounding", 0, 0, [] { line("set rndinfinity"); }},
        {"mdir", 0, 0, [] { line("mdir \"/tmp\""); }},
        {"hide", 0, 0, [] { line("hide 2"); }},
        {"show", 0, 0, [] { line("show 6:6"); }},
        {"merge", 0, 0, [&merge_line] { line(merge_line.c_str()); }},
        {"sort by labels", 0, 0, [] { line("sort C0:C3 C"); }},
        {"sort moving a formula and a name's cell", 0, 0, [] { line("sort A2:A3 A desc"); }},
        {"insert rows line", 0, 0, [] { line("insert rows 1:2"); }},
        {"delete rows line", 0, 0, [] { line("delete rows 1:2"); }},
        {"insert columns line", 0, 0, [] { line("insert columns B:C"); }},
        {"delete column line", 0, 0, [] { line("delete column C"); }},
        {"duplicate row line", 0, 0, [] { line("duplicate row 2"); }},
        {"hide columns line", 0, 0, [] { line("hide columns A:B"); }},
        {"pull rows line", 1, 0, [] { line("pull rows"); }},
        {"insert rows", 1, 0, [] { insert_rows(2); }},
        {"delete rows", 1, 0, [] { delete_rows(2); }},
        {"delete a read row", 3, 0, [] { delete_rows(1); }},
        {"insert columns", 0, 1, [] { insert_columns(1, 1); }},
        {"delete columns", 0, 2, [] { delete_columns(2, 1); }},
        {"duplicate row", 2, 0, [] { duplicate_row(); }},
        {"duplicate column", 0, 0, [] { duplicate_column(); }},
        {"pull rows", 1, 0, [] { pull_cells('r'); }},
        {"pull columns", 0, 1, [] { pull_cells('c'); }},
        {"pull", 2, 3, [] { pull_cells('m'); }},
        {"hide rows", 1, 0, [] { hide_rows(2); }},
        {"hide columns", 0, 1, [] { hide_columns(1); }},
        {"show rows", 0, 0, [] { show_rows(0, 9); }},
        {"column format", 0, 0, [] { set_column_format(0, 1, 11, 2, 0); }},
        {"x", 1, 0, [] { clear_cells(2); }},
        {"x down a column", 0, 0,
         [] {
             line("set bycols");
             clear_cells(3);
         }},
        {"c from the mark", 2, 0, [] { copy_cell_along_row(3, 0, 2); }},
        {"+", 2, 0, [] { increment_cell(2, 0, 5); }},
        {"-", 3, 2, [] { increment_cell(3, 2, -1); }},
    };
    for (const action &a : actions)
        check(a);
}

// A step too big for the history stops being recorded, but the recalculation still learns what
// it changed.
TEST(ChangeReport, StepTooBigToUndoStillRecalculates) {
    fresh_sheet();
    for (const char *l : fixture)
        perform_line(l);
    recalc_all();
    perform_line("set undomemory = 1");
    journal_begin();
    // Long labels past a megabyte of history.
    std::string text(200000, 'x');
    for (int r = 10; r < 20; r++)
        perform_line(("label F" + std::to_string(r) + " = \"" + text + "\"").c_str());
    perform_line("let A2 = 30");
    insert_rows(1);
    perform_line("let C4 = 8");
    journal_end();
    forget_host_record();
    settle();
    std::string incremental = results();
    full_recalc = true;
    recalc_all();
    full_recalc = false;
    EXPECT_EQ(results(), incremental);
    EXPECT_NE(sheet_modified, 0);
}

// With autocalc off the changes of many steps, undo and redo among them, wait for the
// recalculation and are read in the order they happened.
TEST(ChangeReport, ChangesWaitingForTheRecalculationAreReadInOrder) {
    const char *steps[] = {"let A2 = 4", "insertrow", "let A0 = 6", "undo", "undo",
                           "redo",       "deleterow", "let C3 = 1", "undo", "let B0 = A0"};
    fresh_sheet();
    for (const char *l : fixture)
        perform_line(l);
    recalc_all();
    perform_line("set !autocalc");
    for (const char *s : steps) {
        std::string text = s;
        cursor_row = 1;
        cursor_col = 0;
        if (text == "insertrow") {
            journal_begin();
            insert_rows(1);
            journal_end();
        } else if (text == "deleterow") {
            journal_begin();
            delete_rows(1);
            journal_end();
        } else {
            perform_line(s);
        }
    }
    recalc_all();
    std::string incremental = results();
    full_recalc = true;
    recalc_all();
    full_recalc = false;
    EXPECT_EQ(results(), incremental);
}

} // namespace
