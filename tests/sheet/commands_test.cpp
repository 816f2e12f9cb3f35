// Commands that read or write files through input_line, the name argument taken from a
// label, and the release of everything an abandoned command held.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "sheet/parse.h"
#include "support/files.h"
#include "support/sheet.h"

namespace {

class CommandsTest : public ::testing::Test {
  protected:
    scratch_dir dir;
    void SetUp() override {
        fresh_sheet();
        parse_error_shown = false;
    }
    std::string path(const char *name) { return dir / name; }
    void write_file(const char *name, const std::string &text) { spit(path(name), text); }
};

// A read is performed once its whole line has been read: words after the name make the line an
// error, and nothing is read.
TEST_F(CommandsTest, ReadsRunOnlyFromLinesWithoutErrors) {
    write_file("part.dat", "let A1 = 10\nlet A2 = A1*2\n");
    run_line("merge \"" + path("part.dat") + "\" let A9 = 1 junk ( (");
    EXPECT_EQ(cell_if_any(1, 0), nullptr);
    EXPECT_EQ(cell_if_any(9, 0), nullptr);
    EXPECT_EQ(std::string(last_message()).rfind("Unintelligible word: merge", 0), 0u);
    parse_error_shown = false;
    run_line("merge \"" + path("part.dat") + "\"");
    EXPECT_EQ(value_of("A1"), 10);
    EXPECT_EQ(value_of("A2"), 20);
    EXPECT_EQ(edit_pos, -1);
}

TEST_F(CommandsTest, ReadsNestAndAnErrorInAFileDoesNotStopIt) {
    write_file("inner.dat", "let B1 = 2\n");
    std::string outer =
        "let B0 = 1\nlet B0 = = 5\nmerge \"" + path("inner.dat") + "\"\nlet B2 = 3\n";
    write_file("outer.dat", outer);
    run_line("get \"" + path("outer.dat") + "\"");
    EXPECT_EQ(value_of("B0"), 1);
    EXPECT_EQ(value_of("B1"), 2);
    EXPECT_EQ(value_of("B2"), 3);
    EXPECT_EQ(last_message(),
              "Line 2 of \"" + path("outer.dat") + "\": Syntax error: let B0 = =<= 5");
}

TEST_F(CommandsTest, PutNamesTheFileByALabel) {
    run_line("let A0 = 5");
    run_line("label A5 = \"" + path("sheet.dat") + "\"");
    run_line("put A5 A0:A0");
    EXPECT_TRUE(exists(path("sheet.dat")));
    // Without a label the name is NULL_STRING, in the current directory.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    run_line("put A6");
    EXPECT_EQ(access("NULL_STRING", F_OK), 0);
    ASSERT_EQ(chdir(here), 0);
}

// A range written bottom-right first still names the same rectangle.
TEST_F(CommandsTest, OutputOfAReversedRange) {
    run_line("let A0 = 5");
    run_line("let B1 = 6");
    run_line("put \"" + path("rev.dat") + "\" B1:A0");
    std::string text = slurp(path("rev.dat"));
    EXPECT_NE(text.find("let A0 = 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("let B1 = 6\n"), std::string::npos) << text;
}

TEST_F(CommandsTest, AbandonedCommandsReleaseWhatTheyHeld) {
    // Each line leaves strings or trees on the parser's stacks when it fails; the sanitizer
    // build shows a leak or a double release here.
    const char *lines[] = {
        "goto \"abc\" \"def\"",         "define \"abc\" \"def\"",
        "fmt A0 \"x\" \"y\"",           "label A0 = \"abc\" # \"def\" \"ghi\"",
        "let A0 = @if(A1, \"x\", A2 +", "mdir \"one\" \"two\"",
    };
    for (const char *line : lines) {
        parse_error_shown = false;
        EXPECT_FALSE(run_line(line)) << line;
        EXPECT_EQ(std::string(last_message()).rfind("Syntax error: ", 0), 0u) << line;
    }
    EXPECT_EQ(cell_if_any(0, 0), nullptr);
    std::string deep = "label A0 = " + std::string(200, '(') + "\"s\"" + std::string(200, ')');
    parse_error_shown = false;
    EXPECT_TRUE(run_line(deep));
    run_line("mdir \"\"");
}

} // namespace
