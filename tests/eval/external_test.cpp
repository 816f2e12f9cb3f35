// External functions through a real shell pipe: gating by extfun and its warnings, the command
// line with the number, the first output line, and the fall-back on the last good result.
// The commands are shell built-ins; nothing is written to disk.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "eval/eval.h"
#include "eval/external.h"
#include "eval/strings.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "recalc/recalc.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

std::string ext(const char *command, double number) {
    return taken_text(run_external(command != nullptr ? velaxstrdup(command) : nullptr, number));
}

class ExternalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_sheet();
        eval_error = NO_ERROR;
        if (ext_last_result != nullptr) velaxfree(ext_last_result);
        ext_last_result = nullptr;
        ext_last_size = 0;
        extfun = 1;
    }
    void TearDown() override { extfun = 0; }
};

TEST_F(ExternalTest, DisabledUsesTheLastResult) {
    extfun = 0;
    EXPECT_EQ(ext("echo", 5), "");
    EXPECT_STREQ(last_message(), "Warning: external functions disabled; using null value");
    extfun = 1;
    EXPECT_EQ(ext("echo", 5), "5");
    extfun = 0;
    EXPECT_EQ(ext("echo", 6), "5");
    EXPECT_STREQ(last_message(), "Warning: external functions disabled; using previous value");
    EXPECT_EQ(eval_error, 0);
}

TEST_F(ExternalTest, RunsTheCommandWithTheNumber) {
    EXPECT_EQ(ext("echo", 5), "5");
    EXPECT_STREQ(last_message(), "");
    EXPECT_EQ(ext("echo", 1234567), "1.23457e+06");
    EXPECT_EQ(ext("echo", -0.5), "-0.5");
    EXPECT_EQ(ext("printf 'first\\nsecond\\n'; echo", 1), "first");
    EXPECT_EQ(ext("printf '%s|'", 7), "7|"); // a last line without a newline
    EXPECT_EQ(eval_error, 0);
}

TEST_F(ExternalTest, NothingPrintedKeepsThePreviousResult) {
    EXPECT_EQ(ext("echo kept", 1), "kept 1");
    EXPECT_EQ(ext(": ", 1), "kept 1");
    EXPECT_STREQ(last_message(), "Warning: external function returned nothing");
    EXPECT_EQ(ext("exec 2>/dev/null; no_such_command_for_vela", 1), "kept 1");
    EXPECT_EQ(eval_error, 0);
}

TEST_F(ExternalTest, CellWhoseCommandPrintsNothingShowsTheLastResult) {
    run_line("label A0 = @ext(\"echo\", 1234567)");
    run_line("label A1 = @ext(\":\", 1)");
    recalc_all();
    EXPECT_STREQ(label_of("A0"), "1.23457e+06");
    EXPECT_STREQ(label_of("A1"), "1.23457e+06");
    EXPECT_EQ(cell_named("A1")->error_kind, NO_ERROR);
}

TEST_F(ExternalTest, NullCommandIsAnError) {
    EXPECT_EQ(ext("echo", 3), "3");
    EXPECT_EQ(ext(nullptr, 1), "3");
    EXPECT_STREQ(last_message(), "Warning: external function given null command name");
    EXPECT_EQ(eval_error, ERROR);
    eval_error = NO_ERROR;
    EXPECT_EQ(ext("", 1), "3");
    EXPECT_EQ(eval_error, ERROR);
}

TEST_F(ExternalTest, OverlongCommandLineIsNotRun) {
    std::string command = "echo " + std::string(1100, 'x');
    EXPECT_EQ(ext(command.c_str(), 1), "");
    EXPECT_EQ(eval_error, ERROR);
}

TEST_F(ExternalTest, LongOutputIsCutAndTheRestDiscarded) {
    // 2000 characters on one line, then a flood of further lines the reader never takes.
    std::string line = ext("i=0; while [ $i -lt 2000 ]; do printf x; i=$((i+1)); done; echo;"
                           " i=0; while [ $i -lt 200000 ]; do echo more; i=$((i+1)); done; :",
                           1);
    EXPECT_EQ(line, std::string(1022, 'x'));
    EXPECT_EQ(ext_last_size, 1022u + 1 + 39);
}

TEST_F(ExternalTest, ResultBufferGrowsWithSlack) {
    ext("echo", 12);
    EXPECT_EQ(ext_last_size, 3u + 39);
    char *buffer = ext_last_result;
    ext("echo", 123456);
    EXPECT_EQ(ext_last_size, 3u + 39); // still fits: no new buffer
    EXPECT_EQ(ext_last_result, buffer);
    EXPECT_STREQ(ext_last_result, "123456");
}

TEST_F(ExternalTest, ExtInAFormulaEvaluatesNumberThenCommand) {
    expr_node *e =
        new_node(OP_EXT, new_string_node(velaxstrdup("echo")), new_number_node(OP_NUMBER, 42));
    char *s = eval_string(e);
    free_expression(e);
    EXPECT_STREQ(s, "42");
    velaxfree(s);
}

} // namespace

// The command gets no keyboard: what the user types stays with the sheet.
TEST_F(ExternalTest, TheCommandReadsNothingFromOurInput) {
    int typed[2];
    ASSERT_EQ(pipe(typed), 0);
    ASSERT_EQ(write(typed[1], "typed\n", 6), 6);
    close(typed[1]);
    int saved = dup(STDIN_FILENO);
    dup2(typed[0], STDIN_FILENO);
    close(typed[0]);
    std::string got = ext("read x; echo \"got:$x\"; :", 1);
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_EQ(got, "got:");
}

// Whatever the command wrote to the terminal itself is painted over on the next refresh: the
// host is asked for a repaint once the command is done.
TEST_F(ExternalTest, TheScreenIsRepaintedAfterTheCommand) {
    forget_host_record();
    EXPECT_EQ(ext("echo", 3), "3");
    EXPECT_EQ(terminal_events(), std::vector<std::string>{"repaint"});
}
