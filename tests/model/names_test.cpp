// Named ranges: refusals, corner order and marks, the automatic label, lookups by text and by
// cells, removal, writing and listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "edit/rowcol.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"
#include "sheet/sheet_file.h"
#include "support/files.h"
#include "support/sheet.h"

namespace {

class NamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_sheet();
        parse_error_shown = false;
    }
    // Runs a line as a fresh command, with the message line cleared.
    void command(const std::string &line) {
        parse_error_shown = false;
        clear_message();
        run_line(line);
    }
    // Writes the whole sheet to a scratch file and reads it back with get.
    void save_and_get() {
        scratch_dir dir;
        std::string path = dir / "names.dat";
        ASSERT_EQ(write_data_file(path.c_str(), 0, 0, max_used_row, max_used_col), 0);
        command("get \"" + path + "\"");
    }
};

std::string written(void (*writer)(FILE *)) {
    return captured(writer);
}

TEST_F(NamesTest, RefusalsInOrder) {
    struct {
        const char *name;
        const char *message;
    } cases[] = {
        {"abc", ""},
        {"abc", "Error: range name already defined"},
        {"ab", "Invalid range name - too short"},
        {"ab1", "Invalid range name - illegal combination"},
        {"a_bc", "Invalid range name - illegal combination"},
        {"abc-d", "Invalid range name - illegal combination"},
        {"abc1", ""},
        {"abc_d", ""},
        {"Abc", ""},
        {"sum", ""},
    };
    for (auto &c : cases) {
        command(std::string("define \"") + c.name + "\" C1");
        EXPECT_STREQ(last_message(), c.message) << c.name;
    }
    EXPECT_EQ(written(write_names), "define \"abc\" C1\ndefine \"abc1\" C1\ndefine \"abc_d\" C1\n"
                                    "define \"Abc\" C1\ndefine \"sum\" C1\n");
}

TEST_F(NamesTest, CornersAreOrderedWithTheirMarks) {
    command("define \"abc\" B5:A1");
    command("define \"marks\" $B5:A$1");
    command("define \"mixed\" A$5:$B1");
    EXPECT_EQ(written(write_names), "define \"abc\" A1:B5\n"
                                    "define \"marks\" A$1:$B5\n"
                                    "define \"mixed\" A1:$B$5\n");
    named_range *n = find_name("abc", 3);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->from.target, cell_named("A1"));
    EXPECT_EQ(n->to.target, cell_named("B5"));
    EXPECT_TRUE(n->is_range);
    // On equal rows the first corner takes the second reference's row mark.
    command("define \"row\" A$3:C3");
    n = find_name("row", 3);
    EXPECT_EQ(n->from.fixed, 0);
    EXPECT_EQ(n->to.fixed, ROW_FIXED);
}

TEST_F(NamesTest, FindNameIsExactInLengthAndCase) {
    command("define \"Total\" B3");
    EXPECT_NE(find_name("Total", 5), nullptr);
    EXPECT_NE(find_name("Totals", 5), nullptr);
    EXPECT_EQ(find_name("Tota", 4), nullptr);
    EXPECT_EQ(find_name("total", 5), nullptr);
    command("let A0 = total");
    EXPECT_STREQ(last_message(), "Unintelligible word: let A0 = total<=");
    command("let B3 = 7");
    command("let A0 = Total*2");
    recalc_all();
    EXPECT_EQ(value_of("A0"), 14);
}

TEST_F(NamesTest, AutomaticLabelOnlyOnAnEmptyLeftNeighbour) {
    command("define \"rate\" B3");
    EXPECT_STREQ(label_of("A3"), "rate");
    EXPECT_TRUE(cell_named("A3")->flags & CENTRED);
    struct {
        const char *setup;
    } occupied[] = {{"label A4 = \"text\""}, {"let A4 = B9+1"}, {"let A4 = 2"}};
    for (auto &o : occupied) {
        fresh_sheet();
        command(o.setup);
        const char *before = label_of("A4");
        std::string kept = before ? before : "";
        command("define \"rate\" B4");
        EXPECT_EQ(std::string(label_of("A4") ? label_of("A4") : ""), kept) << o.setup;
    }
    // Not for ranges, not in column A, and not with the option off.
    fresh_sheet();
    command("define \"wide\" B6:C6");
    command("define \"left\" A7");
    autolabel = 0;
    command("define \"quiet\" B8");
    EXPECT_EQ(label_of("A6"), nullptr);
    EXPECT_EQ(label_of("A8"), nullptr);
}

TEST_F(NamesTest, NewestNameShowsForTheCells) {
    command("define \"aaa\" A1");
    command("define \"bbb\" A1");
    EXPECT_STREQ(cell_name(1, 0), "bbb");
    EXPECT_STREQ(cell_name(2, 0), "A2");
    EXPECT_STREQ(cell_name(3, 27), "AB3");
    command("define \"box\" A1:B2");
    EXPECT_STREQ(range_name(1, 0, 2, 1), "box");
    EXPECT_STREQ(range_name(1, 0, 3, 1), "bbb:B3");
    // A range whose corners are one cell is found for that cell too.
    command("define \"spot\" C4:C4");
    EXPECT_STREQ(cell_name(4, 2), "spot");
}

// Names are written oldest first, so a saved sheet read again has them in the order they were
// defined: the newest still shows for its cells, and the file is the same bytes every time.
TEST_F(NamesTest, SaveAndReloadKeepsTheOrder) {
    command("define \"aaa\" A1");
    command("define \"bbb\" A1");
    EXPECT_EQ(written(write_names), "define \"aaa\" A1\ndefine \"bbb\" A1\n");
    for (int cycle = 0; cycle < 2; cycle++) {
        ASSERT_NO_FATAL_FAILURE(save_and_get());
        EXPECT_STREQ(cell_name(1, 0), "bbb");
        EXPECT_EQ(written(write_names), "define \"aaa\" A1\ndefine \"bbb\" A1\n");
    }
}

// A name that is also a keyword is kept, but the lexer would read it back as the keyword, so
// cells are never shown by it: formulas and saved sheets stay readable.
TEST_F(NamesTest, KeywordNameIsNeverShownForItsCells) {
    command("define \"sum\" A1");
    command("define \"Count\" B1:B2");
    EXPECT_STREQ(last_message(), "");
    command("let A1 = 5");
    command("let A0 = A1*2+@sum(B1:B2)");
    EXPECT_STREQ(cell_name(1, 0), "A1");
    EXPECT_STREQ(range_name(1, 1, 2, 1), "B1:B2");
    ASSERT_NO_FATAL_FAILURE(save_and_get());
    EXPECT_STREQ(last_message(), "");
    recalc_all();
    EXPECT_EQ(value_of("A0"), 10);
    EXPECT_EQ(written(write_names), "define \"sum\" A1\ndefine \"Count\" B1:B2\n");
    // Undefining the cells still removes it.
    command("undefine A1");
    EXPECT_EQ(find_name("sum", 3), nullptr);
}

TEST_F(NamesTest, UndefineRemovesOnlyAnExactRectangle) {
    command("define \"box\" A1:B2");
    command("define \"one\" C3");
    command("undefine A1:B3");
    EXPECT_TRUE(any_names());
    EXPECT_STREQ(last_message(), "");
    command("undefine B2:A1");
    EXPECT_EQ(find_name("box", 3), nullptr);
    command("undefine one");
    EXPECT_FALSE(any_names());
    // The name is free for a new definition.
    command("define \"box\" D1");
    EXPECT_STREQ(last_message(), "");
}

// A file keeps the names in the order they were defined; the list shows the newest first.
TEST_F(NamesTest, WriteRunsOldestFirstAndListNewestFirst) {
    command("define \"first\" $A$1");
    command("define \"second\" B2:$C3");
    EXPECT_EQ(written(write_names), "define \"first\" $A$1\ndefine \"second\" B2:$C3\n");
    char line[80];
    snprintf(line, sizeof line, "%-30s %s\n", "second", "B2:$C3");
    std::string expected = std::string("Name") + std::string(26, ' ') + " Definition\n\n" + line;
    snprintf(line, sizeof line, "%-30s %s\n", "first", "$A$1");
    expected += line;
    EXPECT_EQ(written(list_names), expected);
    delete_all_names();
    EXPECT_FALSE(any_names());
    EXPECT_EQ(written(write_names), "");
}

TEST_F(NamesTest, NamesFollowTheirCellsWhenRowsMove) {
    command("define \"spot\" B5");
    command("define \"gone\" B1");
    cell *b5 = cell_named("B5");
    cursor_row = 1;
    delete_rows(2);
    EXPECT_EQ(find_name("spot", 4)->from.target, b5);
    EXPECT_STREQ(cell_name(3, 1), "spot");
    // A name whose cell was deleted names the cell that moved into its place.
    EXPECT_EQ(find_name("gone", 4)->from.target, cell_named("B1"));
}

} // namespace
