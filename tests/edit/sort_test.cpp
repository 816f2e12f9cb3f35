// sort: the order of keys of every kind, stability over several keys, rows moving whole with
// their references adjusted as a copy adjusts them, and the refusals that change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "edit/undo.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/journal.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

// What a cell shows, for reading a column at a glance: a number, a label, ERROR, or "_".
std::string shown(int row, int col) {
    const cell *p = cell_if_any(row, col);
    if (p == nullptr) return "_";
    if (p->error_kind != NO_ERROR) return "ERROR";
    if (!(p->flags & STRING_FORMULA) && (p->flags & HAS_VALUE)) {
        char buf[32];
        snprintf(buf, sizeof buf, "%g", p->value);
        return buf;
    }
    return p->label != nullptr ? p->label : "_";
}

std::string column_text(int col, int first, int last) {
    std::string s;
    for (int r = first; r <= last; r++)
        s += (r > first ? " " : "") + shown(r, col);
    return s;
}

void lines(std::initializer_list<const char *> text) {
    for (const char *l : text)
        perform_line(l);
    recalc_all();
}

} // namespace

TEST(Sort, KeysOrderNumbersLabelsErrorsThenEmpty) {
    const struct {
        const char *command;
        const char *keys_after;
    } cases[] = {
        {"sort A0:B7 A", "-2 3 10 Apple apple banana ERROR _"},
        // Descending reverses numbers and labels; empty cells stay last.
        {"sort A0:B7 A desc", "banana apple Apple 10 3 -2 ERROR _"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        fresh_sheet();
        // B numbers the rows, so that the rows are seen to move whole.
        lines({"let A0 = 10", "label A1 = \"banana\"", "let A3 = @sqrt(-1)", "let A4 = -2",
               "label A5 = \"apple\"", "let A6 = 3", "label A7 = \"Apple\""});
        for (int r = 0; r <= 7; r++)
            perform_line(("let B" + std::to_string(r) + " = " + std::to_string(r)).c_str());
        perform_line(c.command);
        recalc_all();
        EXPECT_EQ(column_text(0, 0, 7), c.keys_after);
        // Each row's number stays beside its key.
        for (int r = 0; r <= 7; r++) {
            int was = static_cast<int>(value_of(("B" + std::to_string(r)).c_str()));
            const char *before[] = {"10", "banana", "_", "ERROR", "-2", "apple", "3", "Apple"};
            EXPECT_EQ(shown(r, 0), before[was]) << "row " << r;
        }
    }
}

TEST(Sort, SeveralKeysAndEqualRowsKeepTheirOrder) {
    fresh_sheet();
    lines({"let A0 = 2", "let B0 = 1", "let C0 = 0", "let A1 = 1", "let B1 = 5", "let C1 = 1",
           "let A2 = 2", "let B2 = 7", "let C2 = 2", "let A3 = 1", "let B3 = 5", "let C3 = 3",
           "let A4 = 2", "let B4 = 1", "let C4 = 4"});
    perform_line("sort A0:C4 A, B desc");
    EXPECT_EQ(column_text(0, 0, 4), "1 1 2 2 2");
    EXPECT_EQ(column_text(1, 0, 4), "5 5 7 1 1");
    EXPECT_EQ(column_text(2, 0, 4), "1 3 2 0 4");
}

// A row moves as a copy moves it: relative rows follow it, "$" rows stay, formulas outside the
// range and names keep their addresses, and formats and alignment go with the cells.
TEST(Sort, RowsMoveWholeWithReferencesAsCopyLeavesThem) {
    fresh_sheet();
    lines({"let A0 = 3", "let A1 = 1", "let A2 = 2", "let B0 = A0*10", "let B1 = A1*10+A$0",
           "let B2 = A2*10+E2", "let E0 = 100", "let E1 = 200", "let E2 = 300",
           "let D5 = A0+@sum(A0:A1)", "let C0 = 30", "let C1 = 10", "define \"mark\" C0",
           "fmt A1 \"0.000\"", "leftstring C2 = \"two\""});
    perform_line("sort A0:C2 A");
    recalc_all();
    EXPECT_EQ(column_text(0, 0, 2), "1 2 3");
    EXPECT_EQ(formula_of("B0"), "A0*10+A$0");
    EXPECT_EQ(formula_of("B1"), "A1*10+E1");
    EXPECT_EQ(formula_of("B2"), "A2*10");
    EXPECT_EQ(value_of("B1"), 220);
    EXPECT_EQ(formula_of("D5"), "A0+@sum(A0:A1)");
    EXPECT_EQ(value_of("D5"), 1 + 3);
    perform_line("let E5 = mark");
    recalc_all();
    EXPECT_EQ(value_of("E5"), 10);
    ASSERT_NE(cell_format(cell_named("A0")), nullptr);
    EXPECT_STREQ(cell_format(cell_named("A0")), "0.000");
    EXPECT_EQ(column_text(2, 0, 2), "10 two 30");
    EXPECT_TRUE(cell_named("C1")->flags & FLUSH_LEFT);
}

TEST(Sort, IsOneStepThatUndoesExactly) {
    fresh_sheet();
    lines({"let A0 = 3", "let A1 = 1", "let A2 = 2", "let B0 = A0+A1", "let C3 = @sum(B0:B2)"});
    perform_line("sort A0:B2 A desc");
    recalc_all();
    EXPECT_EQ(column_text(0, 0, 2), "3 2 1");
    undo_steps(1);
    recalc_all();
    EXPECT_EQ(column_text(0, 0, 2), "3 1 2");
    EXPECT_EQ(formula_of("B0"), "A0+A1");
    EXPECT_EQ(messages_shown().back(), "Undone: sort A0:B2");
}

TEST(Sort, RefusalsChangeNothing) {
    const struct {
        const char *command;
        const char *message;
    } cases[] = {
        {"sort A0:B2 C", "Sort key C lies outside the range"},
        {"sort A0:B2 A, D desc", "Sort key D lies outside the range"},
        {"sort A0:C2 A", "Locked cells encountered. Nothing changed"},
        // As copy refuses: B1 would go to row 0 and name the row above it.
        {"sort A0:B2 A",
         "Nothing sorted: B1 refers to A0, which the sort would move off the table"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        fresh_sheet();
        lines({"let A0 = 3", "let A1 = 1", "let A2 = 2", "let C1 = 5", "lock C1", "let B1 = A0"});
        long steps = journal_undo_count();
        perform_line(c.command);
        EXPECT_EQ(messages_shown().back(), c.message);
        EXPECT_EQ(column_text(0, 0, 2), "3 1 2");
        EXPECT_EQ(journal_undo_count(), steps);
    }
}

// A cell moved into a place that held nothing is a change there: its readers recalculate.
TEST(Sort, ReadersOfPlacesThatWereEmptyRecalculate) {
    fresh_sheet();
    lines({"let A0 = 5", "let B0 = 2", "let B1 = 1", "let D0 = @sum(A1:A1)+@myrow"});
    EXPECT_EQ(value_of("D0"), 0);
    perform_line("sort A0:B1 B");
    recalc_all();
    EXPECT_EQ(value_of("D0"), 5);
}
