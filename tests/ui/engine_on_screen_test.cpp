// The engine's work as the screen shows it: recalculation before a screen update, a program
// that is lent the terminal and the wait for RETURN after it, the repaint after a program that
// ran under the screen, and a number the display cannot show.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "eval/external.h"
#include "io/files.h"
#include "model/alloc.h"
#include "model/globals.h"
#include "support/env.h"
#include "support/screen.h"
#include "support/sheet.h"
#include "ui/startup.h"
#include "ui/term_virtual.h"

namespace {

// Through the key loop: the recalculation before each screen update shows the failing formula
// and the formula that reads it.
TEST(RecalcOnScreen, FailingFormulaAndItsReader) {
    start_screen();
    type_keys("=B0/0\rj=A0+1\rj"); // the cursor ends below both
    EXPECT_EQ(screen_line(3), "0        ERROR");
    EXPECT_EQ(screen_line(4), "1      INVALID");
    stop_display();
}

// Whatever an external function's command wrote to the terminal itself is painted over on the
// next refresh.
TEST(ProgramsOnScreen, TheScreenIsRepaintedAfterAnExternalFunction) {
    start_screen();
    extfun = 1;
    int before = vterm_repaints();
    char *out = run_external(velaxstrdup("echo"), 3);
    EXPECT_STREQ(out, "3");
    velaxfree(out);
    EXPECT_GT(vterm_repaints(), before);
    extfun = 0;
    stop_display();
}

TEST(ProgramsOnScreen, ClosingAnOutputProgramWaitsForReturn) {
    start_screen();
    env_var shell("SHELL", "/bin/sh");
    bool flag;
    FILE *out = open_output("| cat > /dev/null", &flag);
    ASSERT_NE(out, nullptr);
    vterm_push_keys("\r");
    fputs("x\n", out);
    int redraws = full_redraw;
    testing::internal::CaptureStdout();
    EXPECT_EQ(close_output(out, flag), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Press RETURN to continue ");
    EXPECT_EQ(vterm_keys_left(), 0);
    EXPECT_GT(full_redraw, redraws); // back in screen mode, drawn afresh
    stop_display();
}

// A display kind no command offers can still come from a hand-edited file: such numbers show
// nothing on the screen, while the rest of the row is unchanged.
TEST(NumbersOnScreen, UnknownDisplayKindShowsNothing) {
    start_screen(25, 80);
    run_line("format A 10 2 7");
    run_line("let A2 = 5");
    run_line("let B2 = 6");
    type_keys("");
    EXPECT_EQ(screen_line(5), "2                   6.00");
    stop_display();
    fresh_sheet();
}

} // namespace
