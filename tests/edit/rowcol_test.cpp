// Row and column operations: what formulas name after rows and columns move, pulls of deleted
// cells, hiding and showing, column formats, and the limits of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/cell_commands.h"
#include "edit/decompile.h"
#include "edit/rowcol.h"
#include "edit/undo.h"
#include "eval/depend.h"
#include "eval/eval.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

// Moves the cursor that the row and column commands act from.
void at(int row, int col) {
    cursor_row = row;
    cursor_col = col;
}

// Checks that every record stands where its own row and column say.
void expect_records_in_place() {
    // Walks every record in the whole table. Each must be found again at its own row and column,
    // and none may be left marked for deletion after a move.
    for_each_cell(0, 0, MAX_ROWS - 1, MAX_COLS - 1, [](cell *p) {
        ASSERT_EQ(cell_if_any(p->row(), p->column()), p);
        ASSERT_FALSE(p->flags & ON_DELETE_LIST);
    });
}

} // namespace

// B0 to B8 hold 0, 10, ..., 80, and B9 reads B5 and B7.
TEST(Rows, DeletedRowIsReplacedByTheRowBelow) {
    fresh_sheet();
    for (int r = 0; r < 9; r++)
        run_line("let B" + std::to_string(r) + " = " + std::to_string(r * 10));
    run_line("let B9 = B5+B7");
    at(5, 0);
    // Deleting row 5 moves old B6 (60) to B5 and old B7 (70) to B6. The formula moves to B8 and
    // reads B5+B6, which is 130.
    delete_rows(1);
    expect_records_in_place();
    EXPECT_EQ(formula_of("B8"), "B5+B6");
    recalc_all();
    EXPECT_EQ(value_of("B8"), 60 + 70);
    EXPECT_EQ(cursor_row, 5);
}

// A reference to a deleted cell that now names the cell at its place is told, whether the
// recalculation sweeps everything or follows the readers index.
TEST(Rows, ReferencesToDeletedCellsAreTold) {
    // Each case gives the lines to enter, whether rows (true) or columns are deleted, where, how
    // many, and the exact message expected ("" for none). For example, A0=B3, A1=B3+B4, A2=B5 with
    // rows 3 and 4 deleted counts three references: B3 twice and B4. B5 only moves, so it is not
    // counted. C5=C4+1 with row 4 deleted moves the formula into C4, where it reads its own place.
    const struct {
        std::vector<const char *> lines;
        bool rows;
        int at, count;
        const char *message;
    } cases[] = {
        {{"let B9 = B5+B7"},
         true,
         5,
         1,
         "1 reference to a deleted cell now names another cell (in B8)"},
        {{"let A0 = B3", "let A1 = B3+B4", "let A2 = B5"},
         true,
         3,
         2,
         "3 references to deleted cells now name other cells (first in A0)"},
        {{"let C5 = C4+1", "let C9 = C4*2"}, true, 4, 1, "C4 now refers to itself"},
        {{"let A0 = @sum(B1:B5)"}, true, 1, 1, ""},
        {{"let A0 = @sum(B9:B0)"}, true, 3, 2, ""},
        {{"let A0 = @sum(B1:B5)"},
         true,
         5,
         1,
         "1 reference to a deleted cell now names another cell (in A0)"},
        {{"let C0 = @sum(A4:A6)"},
         true,
         3,
         3,
         "1 reference to a deleted cell now names another cell (in C0)"},
        {{"let B9 = @sum(B1:B8)"}, true, 8, 1, "B8 now refers to itself"},
        {{"let E0 = C0+D0"},
         false,
         2,
         1,
         "1 reference to a deleted cell now names another cell (in D0)"},
        {{"let D4 = C4+1"}, false, 2, 1, "C4 now refers to itself"},
        {{"let A0 = @sum(B0:C0)"},
         false,
         2,
         1,
         "1 reference to a deleted cell now names another cell (in A0)"},
        {{"let A0 = @sum(C0:D0)", "let A1 = @sum(B1:E1)"}, false, 2, 1, ""},
    };
    // Every case runs with both recalculation modes, so the message must not depend on which one
    // is used.
    for (bool full : {false, true}) {
        for (const auto &k : cases) {
            full_recalc = full;
            fresh_sheet();
            // E9 gives the sheet a used area through column E and row 9, so the deletions in the
            // table stay inside the used area.
            run_line("let E9 = 1");
            for (const char *line : k.lines)
                run_line(line);
            recalc_all();
            clear_message();
            // The cursor's row and column both take the case's place. delete_rows works from the
            // cursor row, while delete_columns gets its first column as an argument.
            at(k.at, k.at);
            if (k.rows)
                delete_rows(k.count);
            else
                delete_columns(k.at, k.count);
            EXPECT_STREQ(last_message(), k.message) << k.lines[0] << (full ? " full" : "");
        }
    }
    // Puts the shared mode and sheet back, so later tests do not run with full recalculation.
    full_recalc = false;
    fresh_sheet();
}

TEST(Rows, InsertedRowsMoveReferencedCellsAndTakeTheHiddenFlag) {
    fresh_sheet();
    run_line("let A3 = 3");
    run_line("let B0 = A3*2");
    run_line("hide 3");
    at(3, 0);
    // Two rows open at row 3. A3 moves to A5, and B0's reference follows it. The new rows 3 and 4
    // take row 3's hidden flag, which moves along to row 5, while row 6 stays shown.
    insert_rows(2);
    expect_records_in_place();
    EXPECT_EQ(formula_of("B0"), "A5*2");
    EXPECT_EQ(value_of("A5"), 3);
    for (int r : {3, 4, 5})
        EXPECT_TRUE(row_hidden[r]) << r;
    EXPECT_FALSE(row_hidden[6]);
    EXPECT_EQ(max_used_row, 5);
}

TEST(Rows, LockedCellsStopADeletion) {
    fresh_sheet();
    run_line("let A2 = 1");
    run_line("lock C3");
    at(2, 0);
    // Rows 2 and 3 would go, but C3 is locked, so nothing moves, not even the unlocked A2.
    delete_rows(2);
    EXPECT_STREQ(last_message(), "Locked cells encountered. Nothing changed");
    EXPECT_EQ(value_of("A2"), 1);
}

TEST(Rows, DuplicateRowShiftsRelativeReferences) {
    fresh_sheet();
    run_line("let B2 = 1");
    run_line("let A2 = B2*2");
    run_line("label C2 = \"x\"");
    run_line("let A4 = 9");
    at(2, 2);
    // The copy goes in below row 2 as row 3, with relative references shifted one row: B2*2
    // becomes B3*2. Old row 4 moves to row 5.
    duplicate_row();
    expect_records_in_place();
    EXPECT_EQ(formula_of("A3"), "B3*2");
    EXPECT_EQ(value_of("B3"), 1);
    EXPECT_STREQ(label_of("C3"), "x");
    EXPECT_EQ(value_of("A5"), 9);
    EXPECT_EQ(cursor_row, 3);
    EXPECT_EQ(cursor_col, 1); // the first plain number of the new row
}

TEST(Rows, PullAsRowsInsertsAndRestoresEachTime) {
    fresh_sheet();
    run_line("let A1 = 1");
    run_line("let B2 = A1+1");
    run_line("let A5 = 5");
    at(1, 0);
    // Deleting rows 1 and 2 keeps them for pulling, and A5 moves up to A3.
    delete_rows(2);
    EXPECT_EQ(value_of("A3"), 5);
    at(0, 0);
    // Each pull of rows opens rows at the cursor for the kept cells. B2's reference to A1 now
    // names A0 beside it, and A3 moves down to A5.
    pull_cells('r');
    expect_records_in_place();
    EXPECT_EQ(value_of("A0"), 1);
    EXPECT_EQ(formula_of("B1"), "A0+1");
    EXPECT_EQ(value_of("A5"), 5);
    // The kept rows are still there after a pull, so a second pull opens two more rows. The 1 now
    // stands in both A0 and A2, and the 5 moves on to A7.
    pull_cells('r');
    expect_records_in_place();
    EXPECT_EQ(value_of("A0"), 1);
    EXPECT_EQ(value_of("A2"), 1);
    EXPECT_EQ(value_of("A7"), 5);
}

TEST(Rows, PullMergeOverwritesLockedCells) {
    fresh_sheet();
    run_line("let A0 = 4");
    // Erasing A0 keeps its 4 for pulling.
    run_line("erase A0");
    run_line("let C3 = 1");
    run_line("lock C3");
    at(3, 2);
    // A merge pull writes the kept cell over the one at the cursor, even a locked one, and the
    // result is not locked.
    pull_cells('m');
    EXPECT_EQ(value_of("C3"), 4);
    EXPECT_FALSE(cell_named("C3")->flags & LOCKED);

    // A pulled number over a cell in error does not show as ERROR.
    run_line("let D5 = 1/0");
    at(5, 3);
    pull_cells('m');
    EXPECT_EQ(value_of("D5"), 4);
    EXPECT_EQ(cell_named("D5")->error_kind, NO_ERROR);

    fresh_sheet();
    // The pull buffer is emptied before pulling, so the merge has nothing to write.
    recycle_deleted_cells();
    pull_cells('m');
    EXPECT_STREQ(last_message(), "No data to pull");
}

// Rows and columns far down the table move like near ones, across the table's inner blocks:
// formulas keep naming the cells they named, and the records know their new places.
TEST(Rows, FarRowsAndColumnsMoveWithTheirFormulas) {
    // Rows 4095 and 4096 stand on either side of a block boundary, and rows near 1048575 are near
    // the end of the table, so moves cross blocks at both ends.
    fresh_sheet();
    run_line("let A0 = 1");
    run_line("let B4095 = 2");
    run_line("let C4096 = B4095 + A0");
    run_line("let H1048574 = C4096 * 10");
    run_line("let D700000 = @sum(A0:C4096)");
    at(0, 0);
    insert_rows(1);
    expect_records_in_place();
    EXPECT_EQ(formula_of("C4097"), "B4096+A1");
    EXPECT_EQ(formula_of("H1048575"), "C4097*10");
    EXPECT_EQ(formula_of("D700001"), "@sum(A1:C4097)");
    at(3000, 0);
    // One hundred rows go from 3000, so rows below move up by 100: C4097 becomes C3997 and
    // H1048575 becomes H1048475.
    delete_rows(100);
    expect_records_in_place();
    EXPECT_EQ(formula_of("C3997"), "B3996+A1");
    EXPECT_EQ(formula_of("H1048475"), "C3997*10");
    // Two columns open at column B: B moves to D, C to E, D to F and H to J.
    insert_columns(1, 2);
    expect_records_in_place();
    EXPECT_EQ(formula_of("E3997"), "D3996+A1");
    EXPECT_EQ(formula_of("J1048475"), "E3997*10");
    EXPECT_EQ(formula_of("F699901"), "@sum(A1:E3997)");
    // Deleting column A leaves D3997 reading its old B neighbour (2) and an emptied A1, so it is
    // worth 2. The sum over A1:D3997 is 2 + 2 = 4, and I1048475 is 20.
    delete_columns(0, 1);
    expect_records_in_place();
    EXPECT_EQ(formula_of("I1048475"), "D3997*10");
    recalc_all();
    EXPECT_EQ(value_of("D3997"), 2);
    EXPECT_EQ(value_of("E699901"), 4);
    EXPECT_EQ(value_of("I1048475"), 20);
    at(1048400, 0);
    // H1048475 moved down 101 rows would be at 1048576, past the last row 1048575, so the insert
    // is refused and nothing moves.
    insert_rows(101);
    EXPECT_STREQ(last_message(), "The table can't be any longer");
    expect_records_in_place();
}

TEST(Rows, NoCellIsPushedPastTheLastRow) {
    fresh_sheet();
    run_line("let A1048575 = 1");
    run_line("let A0 = 2");
    at(0, 0);
    insert_rows(1);
    EXPECT_STREQ(last_message(), "The table can't be any longer");
    EXPECT_EQ(value_of("A0"), 2);
    EXPECT_EQ(value_of("A1048575"), 1);
    // Duplicating row 0 would push A1048575 off as well, so it is refused: the cursor stays and no
    // copy appears in row 1.
    duplicate_row();
    EXPECT_EQ(cursor_row, 0);
    EXPECT_EQ(cell_if_any(1, 0), nullptr);
}

// Only what a cell holds stops an insert at the end of the table: the empty records that
// formulas name there (a whole-column range, a reference, an erased cell a formula still reads)
// are pushed off, and their references stay on the last row.
TEST(Rows, EmptyCellsAtTheLastRowLetRowsIn) {
    fresh_sheet();
    run_line("let A0 = 1");
    run_line("let A5 = 2");
    run_line("let B0 = @sum(A0:A1048575)");
    run_line("let C0 = A1048575+A1048574");
    run_line("let D0 = @sum(E1048573:E1048575)");
    run_line("let E1048575 = 7");
    run_line("erase E1048575");
    at(1, 0);
    // Two rows open at row 1. The references to A1048574 and E1048573 would pass the last row, so
    // they stop on it. That is why both terms of C0 print as A1048575 and D0's range closes to a
    // single cell.
    insert_rows(2);
    EXPECT_STREQ(last_message(), "");
    expect_records_in_place();
    EXPECT_EQ(formula_of("B0"), "@sum(A0:A1048575)");
    EXPECT_EQ(formula_of("C0"), "A1048575+A1048575");
    EXPECT_EQ(formula_of("D0"), "@sum(E1048575:E1048575)");
    recalc_all();
    EXPECT_EQ(value_of("A7"), 2);
    // B0 is A0 (1) plus the moved A7 (2).
    EXPECT_EQ(value_of("B0"), 3);
    // Every row from the cursor on is pushed off: only the empty records there go.
    at(8, 0);
    // The insert covers every row from 8 to the end, so only empty records are pushed off, and A7
    // stays where it is.
    insert_rows(MAX_ROWS - 8);
    EXPECT_STREQ(last_message(), "");
    expect_records_in_place();
    EXPECT_EQ(formula_of("C0"), "A1048575+A1048575");
    recalc_all();
    EXPECT_EQ(value_of("B0"), 3);
}

TEST(Rows, ACellThatHoldsSomethingAtTheEndStopsAnInsert) {
    // Each case holds something at the end of column A: a value, a label one row above the end
    // (still pushed off by two rows), a formula, a format or a lock. Any one of them refuses the
    // whole insert.
    for (const char *holding : {"let A1048575 = 1", "label A1048574 = \"x\"", "let A1048575 = B0",
                                "fmt A1048575 \"0.0\"", "lock A1048575"}) {
        fresh_sheet();
        run_line("let B0 = @sum(A0:A1048575)");
        run_line(holding);
        at(0, 0);
        insert_rows(2);
        EXPECT_STREQ(last_message(), "The table can't be any longer") << holding;
        EXPECT_NE(cell_if_any(0, 1), nullptr) << holding;
        EXPECT_EQ(formula_of("B0"), "@sum(A0:A1048575)") << holding;
    }
    fresh_sheet();
    at(5, 0);
    // From row 5 only MAX_ROWS-5 rows remain, so MAX_ROWS-4 rows cannot fit even on an empty
    // sheet.
    insert_rows(MAX_ROWS - 4);
    EXPECT_STREQ(last_message(), "The table can't be any longer");
}

TEST(Columns, EmptyCellsInColumnZZLetColumnsIn) {
    fresh_sheet();
    run_line("let A0 = @sum(B0:ZZ0)+ZZ1");
    run_line("let B0 = 4");
    // insert_columns returns 1 when the columns went in and 0 when refused. The range end at ZZ0
    // and the reference to ZZ1 stay on column ZZ, while the range start B0 moves to E0.
    EXPECT_EQ(insert_columns(0, 3), 1);
    expect_records_in_place();
    EXPECT_EQ(formula_of("D0"), "@sum(E0:ZZ0)+ZZ1");
    recalc_all();
    EXPECT_EQ(value_of("D0"), 4);
    // ZY5 has room for one column before reaching ZZ. Once it is there, the next insert is
    // refused.
    run_line("let ZY5 = 1");
    EXPECT_EQ(insert_columns(0, 1), 1);
    EXPECT_EQ(insert_columns(0, 1), 0);
    EXPECT_STREQ(last_message(), "The table can't be any wider");
    EXPECT_EQ(value_of("ZZ5"), 1);
}

TEST(Columns, DeletedColumnLeavesReferencesOnEmptyCells) {
    fresh_sheet();
    run_line("let C0 = 3");
    run_line("let D0 = 4");
    run_line("let E0 = C0+D0");
    at(0, 2);
    // Deleting column C moves D0 to C0 and the formula from E0 to D0. Both terms now print as C0,
    // and max_used_col drops from 4 to 3.
    delete_columns(2, 1);
    expect_records_in_place();
    EXPECT_EQ(formula_of("D0"), "C0+C0");
    recalc_all();
    EXPECT_EQ(value_of("D0"), 4);
    EXPECT_EQ(max_used_col, 3);
}

TEST(Columns, DeletingMoreColumnsThanUsedChangesNothing) {
    fresh_sheet();
    run_line("let B0 = 1");
    run_line("let C0 = 2");
    // Only columns B and C are used from column 1, so three cannot go, and C0 keeps its 2.
    delete_columns(1, 3);
    EXPECT_STREQ(last_message(), "Can't delete 3 columns, 2 columns left");
    EXPECT_EQ(value_of("C0"), 2);
    delete_columns(3, 1);
    EXPECT_STREQ(last_message(), "Can't delete 1 column, 0 columns left");
}

TEST(Columns, InsertMovesCellsAndColumnAttributes) {
    fresh_sheet();
    run_line("let B0 = 1");
    run_line("let A1 = B0+C0");
    run_line("format B 12 3 1");
    run_line("hide B");
    // Two columns open at B. Width 12, precision 3 and the hidden flag move with B to column D,
    // and the new B gets the default width 10 and format kind 0.
    insert_columns(1, 2);
    expect_records_in_place();
    EXPECT_EQ(formula_of("A1"), "D0+E0");
    EXPECT_EQ(value_of("D0"), 1);
    EXPECT_EQ(column_width[3], 12);
    EXPECT_EQ(column_precision[3], 3);
    EXPECT_TRUE(column_hidden[3]);
    EXPECT_EQ(column_width[1], 10);
    EXPECT_EQ(column_format_kind[1], 0);
}

// A named cell keeps its name, and formulas keep naming it, while columns open and close
// to its left.
TEST(Columns, NamesFollowTheirCells) {
    fresh_sheet();
    run_line("let C0 = 4");
    run_line("define \"rate\" C0");
    run_line("let E1 = rate*2");
    // Names are kept by row and column: after two columns open, rate is found at row 0, column 4
    // (E0), and formulas still print it.
    insert_columns(0, 2);
    EXPECT_STREQ(cell_name(0, 4), "rate");
    EXPECT_EQ(formula_of("G1"), "rate*2");
    at(0, 0);
    delete_columns(0, 1);
    EXPECT_STREQ(cell_name(0, 3), "rate");
    EXPECT_EQ(formula_of("F1"), "rate*2");
    recalc_all();
    EXPECT_EQ(value_of("F1"), 8);
}

TEST(Columns, DuplicateAndPullAsColumns) {
    fresh_sheet();
    run_line("let A0 = B0+1");
    run_line("let A1 = 5");
    at(0, 0);
    // The copy of column A goes in as column B, and old B0 moves to C0. The cursor lands on the
    // copy's first plain number, B1.
    duplicate_column();
    expect_records_in_place();
    // A0 read the cell that moved on to C0, so the copy one column further reads D0.
    EXPECT_EQ(formula_of("A0"), "C0+1");
    EXPECT_EQ(formula_of("B0"), "D0+1");
    EXPECT_EQ(cursor_col, 1);
    EXPECT_EQ(cursor_row, 1);

    at(0, 0);
    // Deleting column A keeps it for pulling. The copy, now A0, read D0, which is now C0.
    delete_columns(0, 1);
    EXPECT_EQ(formula_of("A0"), "C0+1");
    at(0, 0);
    // The pull opens a column at A for the kept column, so the copy moves back to B0 and its
    // reference again reads D0.
    pull_cells('c');
    expect_records_in_place();
    EXPECT_EQ(formula_of("A0"), "C0+1");
    EXPECT_EQ(formula_of("B0"), "D0+1");
    EXPECT_EQ(value_of("A1"), 5);
    EXPECT_EQ(value_of("B1"), 5);
}

TEST(Columns, NoColumnPastZZ) {
    fresh_sheet();
    run_line("let ZZ0 = 1");
    // ZZ0 holds a value, so nothing moves, and 0 reports the refusal.
    EXPECT_EQ(insert_columns(0, 1), 0);
    EXPECT_STREQ(last_message(), "The table can't be any wider");
    EXPECT_EQ(value_of("ZZ0"), 1);
}

TEST(HideShow, MessagesAndLimits) {
    const struct {
        // Each case runs on a fresh sheet and must leave exactly the given message, including its
        // capital letters.
        void (*action)();
        const char *message;
    } cases[] = {
        {[] { hide_row(-1); }, "Invalid Range"},
        {[] { hide_column(-1); }, "Invalid Range"},
        {[] { hide_column(701); }, "You can't hide the last col"},
        {[] { hide_row(MAX_ROWS - 1); }, "You can't hide the last row"},
        {[] {
             // Three rows from MAX_ROWS-3 reach the last row, which cannot be hidden, so the run
             // of rows is refused.
             at(MAX_ROWS - 3, 0);
             hide_rows(3);
         },
         "You can't hide the last row"},
        {[] {
             at(0, MAX_COLS - 2);
             hide_columns(2);
         },
         "You can't hide the last col"},
        {[] { show_rows(5, 4); }, "Invalid range"},
        {[] { show_columns(-1, 4); }, "Invalid range"},
        {[] {
             at(0, 0);
             // Hiding zero rows is refused as an invalid range.
             hide_rows(0);
         },
         "Invalid range"},
        {[] { offer_show_rows(); }, "No hidden rows to show"},
        {[] { offer_show_columns(); }, "No hidden columns to show"},
    };
    for (const auto &c : cases) {
        fresh_sheet();
        c.action();
        EXPECT_STREQ(last_message(), c.message);
    }
}

TEST(HideShow, HideOffersAndShows) {
    fresh_sheet();
    // Rows 4 to 6 and columns C to E are hidden from the cursor, and row 9 is hidden on its own.
    at(4, 2);
    hide_rows(3);
    hide_columns(3);
    hide_row(9);
    EXPECT_TRUE(row_hidden[6]);
    EXPECT_FALSE(row_hidden[7]);
    // The offered command covers only the first run of hidden rows, 4:6, and leaves the cursor at
    // the end of its eight characters.
    offer_show_rows();
    EXPECT_STREQ(input_line, "show 4:6");
    EXPECT_EQ(edit_pos, 8);
    offer_show_columns();
    EXPECT_STREQ(input_line, "show C:E");
    // The shown rows run up to 1000 and so include row 9. Columns C and D are shown, and E stays
    // hidden.
    run_line("show 4:1000");
    run_line("show C:D");
    EXPECT_FALSE(row_hidden[4]);
    EXPECT_FALSE(row_hidden[9]);
    EXPECT_FALSE(column_hidden[3]);
    EXPECT_TRUE(column_hidden[4]);
}

TEST(ColumnFormat, WidthAndPrecisionAreLimited) {
    fresh_sheet();
    // The arguments are first and last column, width, precision and format kind. Width 200 is cut
    // to 74 and reported.
    set_column_format(0, 0, 200, 2, 0);
    EXPECT_STREQ(last_message(), "Format too large - Maximum = 74");
    EXPECT_EQ(column_width[0], 74);
    // Precision 8 is over width 5, so it is reported, and column 2 ends with precision 5.
    set_column_format(1, 2, 5, 8, 1);
    EXPECT_STREQ(last_message(), "Precision too large");
    EXPECT_EQ(column_precision[2], 5);
    EXPECT_EQ(column_format_kind[1], 1);
    // Columns beyond the table widen it.
    set_column_format(40, 40, 8, 1, 0);
    EXPECT_GT(table_cols, 40);
    EXPECT_EQ(column_width[40], 8);
}

// The row and column commands as lines of the language: each acts on the lines it names, the
// cursor stays, and its step is named as it was typed.
TEST(RowCommands, LinesActWhereTheyNameAndKeepTheCursor) {
    // Each case gives a command line, a cell to read afterwards and its value there.
    const struct {
        const char *line;
        const char *name;
        double value; // of the cell named, afterwards
    } cases[] = {
        {"insert rows 2:3", "A4", 2},
        {"insert row 2", "A3", 2},
        {"delete rows 3:2", "A2", 4},
        {"delete row 0", "A0", 1},
        {"insert columns A:B", "C3", 3},
        {"delete column A", "A3", 30},
        {"duplicate row 5", "A6", 5},
        {"duplicate row 5", "A7", 6},
        {"duplicate column B", "C1", 10},
        // Row numbers past 32767 are rows, not numbers.
        {"insert rows 40000:40001", "A40002", 7},
        {"delete rows 39999:40000", "A39999", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        fresh_sheet();
        // A0 to A9 hold 0 to 9 and B0 to B9 hold 0 to 90. A40000 holds 7 for the cases with large
        // row numbers.
        for (int r = 0; r < 10; r++) {
            run_line("let A" + std::to_string(r) + " = " + std::to_string(r));
            run_line("let B" + std::to_string(r) + " = " + std::to_string(r * 10));
        }
        run_line("let A40000 = 7");
        at(8, 1);
        perform_line(c.line);
        EXPECT_EQ(value_of(c.name), c.value);
        EXPECT_EQ(cursor_row, 8);
        EXPECT_EQ(cursor_col, 1);
        // Undoing the step must report the command line word for word after "Undone: ".
        undo_steps(1);
        EXPECT_EQ(messages_shown().back(), std::string("Undone: ") + c.line);
    }
}

TEST(RowCommands, HideShowPullAndRefusals) {
    fresh_sheet();
    run_line("let A5 = 5");
    perform_line("hide rows 2:4");
    // Bytes 1 to 5 of row_hidden show rows 2 to 4 hidden and rows 1 and 5 shown.
    EXPECT_EQ(std::string(row_hidden + 1, row_hidden + 6), std::string("\0\1\1\1\0", 5));
    perform_line("show row 3");
    EXPECT_EQ(row_hidden[3], 0);
    perform_line("hide columns B:C");
    EXPECT_TRUE(column_hidden[1] && column_hidden[2] && !column_hidden[3]);
    perform_line("show columns B:C");
    EXPECT_FALSE(column_hidden[1] || column_hidden[2]);
    // Deleting row 5 keeps A5's 5, which the pull of rows at row 2 brings back into A2.
    perform_line("delete row 5");
    at(2, 0);
    perform_line("pull rows");
    EXPECT_EQ(value_of("A2"), 5);
    perform_line("lock A2");
    // The locked A2 lies in rows 1 to 3, so the deletion is refused and the message is the last
    // one shown.
    perform_line("delete rows 1:3");
    EXPECT_EQ(messages_shown().back(), "Locked cells encountered. Nothing changed");
    EXPECT_EQ(value_of("A2"), 5);
    // The range runs past the last row, 1048575, so the line fails rather than being cut short.
    run_line("delete rows 1048575:1048576");
    EXPECT_TRUE(last_line_failed);
}
