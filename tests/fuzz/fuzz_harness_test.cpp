// The fuzz targets' line filter and their reset between inputs: a line may name a file only as a
// relative string that stays inside the scratch directory, and each input starts from the sheet,
// options, names and files of a fresh start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "fuzz_lines.h"
#include "fuzz_reset.h"
#include "model/names.h"
#include "support/sheet.h"

namespace {

class FuzzHarnessTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { start_fuzzing(); }
    void SetUp() override { reset_for_next_input(); }
};

TEST_F(FuzzHarnessTest, FileCommandsMustNameAFileInside) {
    struct {
        const char *line;
        int command; // 0 no file command, -1 refused
    } cases[] = {
        {"let A0 = 1", 0},
        {"label A0 = \"put \\\"|sh\\\"\"", 0},
        {"get \"a.dat\"", S_GET},
        {"  merge \"*m\"", S_MERGE},
        {"put \"\" A0:B2", S_PUT},
        {"mdir \"macros\"", S_MDIR},
        {"put \"/tmp/x\"", -1},
        {"PUT \"|sh -c true\"", -1},
        {"write \"a|b\"", -1},
        {"tbl \"sub/../../x\"", -1},
        {"get \"~/x\"", -1},
        {"merge A0", -1},
        {"put", -1},
        {"chart A0:B3 bar", 0},
        {"chart A0:B3 bar \"c.svg\"", S_CHART},
        {"chart A0:B3 \"/tmp/c.svg\"", -1},
        {"chart A0:B3 \"../c.svg\" line", -1},
    };
    for (const auto &k : cases) {
        std::string line = k.line;
        EXPECT_EQ(copy_line(line.data(), line.size()), k.command) << k.line;
        EXPECT_EQ(edit_pos, -1) << k.line;
    }
}

TEST_F(FuzzHarnessTest, EachInputStartsFromAFreshStart) {
    int start_rows = table_rows, start_cols = table_cols;
    for (const char *line :
         {"let A32000 = 1", "let CA0 = 2", "define \"far\" A32000", "set !autocalc bycols",
          "set iterations = 3", "mdir \"m\"", "goto \"x\"", "put \"a\""})
        run_line(line);
    snprintf(current_file, sizeof current_file, "a");
    EXPECT_EQ(access("a", F_OK), 0);
    EXPECT_GT(table_rows, 32000);
    EXPECT_GT(table_cols, 78);

    reset_for_next_input();
    EXPECT_EQ(table_rows, start_rows);
    EXPECT_EQ(table_cols, start_cols);
    EXPECT_EQ(cell_if_any(0, 0), nullptr);
    EXPECT_EQ(name_list, nullptr);
    EXPECT_EQ(autocalc, 1);
    EXPECT_EQ(calc_order, BY_ROWS);
    EXPECT_EQ(iteration_limit, 10);
    EXPECT_EQ(macro_dir, nullptr);
    EXPECT_EQ(last_search.kind, search_kind::none);
    EXPECT_STREQ(current_file, "");
    EXPECT_STREQ(last_message(), "");
    EXPECT_NE(access("a", F_OK), 0);
}

} // namespace
