// Cursor motion over hidden rows and columns and past the table's end, the help screens,
// and the yes/no question.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include <unistd.h>

#include "lang/functions_table.h"
#include "model/cell_table.h"
#include "model/host.h"
#include "sheet_screen.h"
#include "ui/help.h"
#include "ui/motion.h"

namespace {

TEST(Motion, StopsAtTheFirstRowAndColumn) {
    fresh_screen();
    cursor_col = 1;
    back_cols(3);
    EXPECT_EQ(cursor_col, 0);
    EXPECT_STREQ(last_message(), "At column A");
    cursor_row = 2;
    back_rows(5);
    EXPECT_EQ(cursor_row, 0);
    EXPECT_STREQ(last_message(), "At row zero");
}

TEST(Motion, PassesOverHiddenRowsAndColumns) {
    fresh_screen();
    column_hidden[2] = 1;
    row_hidden[3] = row_hidden[4] = 1;
    cursor_col = 1;
    type_keys("l");
    EXPECT_EQ(cursor_col, 3);
    type_keys("h");
    EXPECT_EQ(cursor_col, 1);
    cursor_row = 2;
    forward_rows(1);
    EXPECT_EQ(cursor_row, 5);
    back_rows(1);
    EXPECT_EQ(cursor_row, 2);
    // Hidden column A: moving back stops on it; the screen moves the cursor off it.
    column_hidden[0] = 1;
    cursor_col = 1;
    back_cols(1);
    EXPECT_EQ(cursor_col, 0);
    type_keys(":");
    EXPECT_EQ(cursor_col, 1);
}

TEST(Motion, GrowsTheTableAtItsEnd) {
    fresh_screen();
    int rows = table_rows;
    cursor_row = rows - 1;
    type_keys("5j");
    EXPECT_EQ(table_rows, rows + 30);
    EXPECT_EQ(cursor_row, rows + 4);

    int cols = table_cols;
    cursor_col = cols - 1;
    forward_cols(40); // more than the usual growth: the table takes what the count needs
    EXPECT_EQ(cursor_col, cols - 1 + 40);
    EXPECT_GE(table_cols, cols + 39);
}

TEST(Motion, TheTableCannotGrowPastColumnZZ) {
    fresh_screen();
    cursor_col = 0;
    forward_cols(MAX_COLS + 5);
    EXPECT_EQ(cursor_col, MAX_COLS - 1);
    EXPECT_STREQ(last_message(), "The table can't be any wider");
    type_keys(":"); // the screen copes with the last column
    EXPECT_EQ(screen_line(0).substr(0, 4), "ZZ0 ");
}

// A count far beyond the last column still takes the cursor to ZZ. The table only ever grows,
// so a table of the starting width is made in a process of its own, which leaves by _exit:
// the table it replaced is never freed and is no leak to report.
TEST(MotionDeathTest, ALongMotionReachesColumnZZ) {
    EXPECT_EXIT(
        {
            fresh_screen();
            grow_table(growth::new_table, 0, 0);
            forward_cols(1000);
            _exit(cursor_col == MAX_COLS - 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Help, KeysChooseScreens) {
    struct {
        int key, screen;
    } cases[] = {{'x', 0},  {'a', 0},  {'A', 0},  {'b', 1},  {'B', 1}, {'o', 14},
                 {'p', 15}, {'P', 15}, {'q', -1}, {'Q', -1}, {' ', 0}, {0xc3, 0}};
    for (auto &k : cases)
        EXPECT_EQ(help_screen_for_key(k.key), k.screen) << k.key;
}

TEST(Help, ScreensFitAndCarryTheirTitles) {
    const char *titles[] = {
        " Overview:",
        " B: Toggle Options",
        " C: Set Options",
        " D: Cell cursor movement (always OK):",
        " E: Cell entry and editing commands:",
        " F: Line Editor",
        " G: File commands:",
        " H: Row and column commands:",
        " I: Range commands:",
        " J: Miscellaneous commands:",
        " K: Variable names:",
        " L: Range functions:",
        " M: Numeric functions:",
        " N: String functions:",
        " O: Financial functions:",
        " P: Time and date functions:",
    };
    for (int s = 0; s < 16; s++) {
        const char *const *lines = help_screens[s];
        EXPECT_STREQ(lines[0], " ") << s;
        EXPECT_STREQ(lines[1], titles[s]) << s;
        int n = 0;
        for (; lines[n] != nullptr; n++)
            EXPECT_LE(strlen(lines[n]), 75u) << s << ": " << lines[n];
        EXPECT_LE(n, 23) << s;
    }
    const char *const *overview = help_screens[0];
    EXPECT_STREQ(overview[3], " A:   This overview");
    EXPECT_STREQ(overview[18], " P:   Time and date functions");
    EXPECT_STREQ(overview[20], " Q:   Return to main spreadsheet");
}

// The screens of functions come from the function table: each function is named on one of them,
// written with its "@".
TEST(Help, EveryFunctionIsNamedOnAFunctionScreen) {
    for (int i = 0; i < function_count; i++) {
        std::string name = std::string("@") + function_table[i].word;
        bool named = false;
        for (int s = 11; s <= 15 && !named; s++)
            for (int l = 0; help_screens[s][l] != nullptr && !named; l++)
                // The name stands alone: "@atan" is not named by "@atan2(y,x)".
                for (const char *at = strstr(help_screens[s][l], name.c_str());
                     at != nullptr && !named; at = strstr(at + 1, name.c_str()))
                    named = !isalnum(static_cast<unsigned char>(at[name.size()]));
        EXPECT_TRUE(named) << name;
    }
    EXPECT_STREQ(help_screens[13][3], "     s1 # s2         Join two strings.");
    EXPECT_STREQ(help_screens[14][7], " ");
    EXPECT_STREQ(help_screens[14][8],
                 "     @pv(m,r,n)    The present value of n payments of m at a rate r.");
}

TEST(Help, ScreenDrawnBelowThePrompt) {
    fresh_screen();
    vterm_push_keys("q");
    EXPECT_EQ(show_help_screen(15), 'q');
    EXPECT_EQ(screen_line(0), "Which Screen? [a-o, q]");
    EXPECT_EQ(screen_line(1), "");
    EXPECT_EQ(screen_line(2), "     P: Time and date functions:");
}

// A terminal smaller than a screen of help shows what fits and nothing runs over.
TEST(Help, SmallTerminalShowsWhatFits) {
    fresh_screen(15, 40);
    vterm_push_keys("q");
    show_help_screen(0);
    EXPECT_EQ(screen_line(2), "     Overview:");
    EXPECT_EQ(screen_line(14), "     K:   Variable names/Expressions");
    vterm_push_keys("q");
    show_help_screen(1);
    EXPECT_EQ(screen_line(4), "         ^T followed by one of these le");
    EXPECT_EQ(screen_line(5), "");
    vterm_set_size(25, 80);
}

TEST(Help, LeavingHelpRedrawsTheSheet) {
    fresh_screen();
    type_keys("?bxpQ");
    EXPECT_EQ(vterm_keys_left(), 0);
    EXPECT_EQ(screen_line(0), "A0 (10 2 0) []");
    EXPECT_EQ(screen_line(3), "0             <");
    EXPECT_EQ(screen_line(4), "1");
}

TEST(Prompt, YesNoAnswers) {
    struct {
        int key;
        reply answer;
        const char *message;
    } cases[] = {
        {'y', reply::yes, ""},
        {'Y', reply::yes, ""},
        {'n', reply::no, ""},
        {'N', reply::no, ""},
        {0x1b, reply::cancelled, ""},
        {7, reply::cancelled, ""},
        {' ', reply::cancelled, "y or n response required"},
        {'x', reply::cancelled, "y or n response required"},
        {'a', reply::cancelled, "y or n response required"},
    };
    for (auto &k : cases) {
        fresh_screen();
        vterm_push_key(k.key);
        EXPECT_EQ(ask_yes_no("Save it? "), k.answer) << k.key;
        EXPECT_STREQ(last_message(), k.message) << k.key;
        EXPECT_EQ(screen_line(0), "Save it?");
    }
    // With no keyboard left the question is cancelled.
    EXPECT_EQ(ask_yes_no("Again? "), reply::cancelled);
}

// A question about one of a series takes a for all of it. One longer than the top line goes on
// over the message line, which shows its message again once the question is answered; the
// question's control characters are shown, not obeyed.
TEST(Prompt, ThisOrAllAnswersAndLongQuestions) {
    struct {
        int key;
        reply answer;
        const char *message;
    } cases[] = {
        {'y', reply::yes, "Earlier"},
        {'a', reply::all, "Earlier"},
        {'A', reply::all, "Earlier"},
        {'n', reply::no, "Earlier"},
        {'x', reply::cancelled, "y, a or n response required"},
    };
    const std::string question = "Run \x1b[2J" + std::string(70, 'c') + "|end? (y, a, n)";
    for (auto &k : cases) {
        fresh_screen();
        show_status("Earlier");
        vterm_push_key(k.key);
        EXPECT_EQ(ask_this_or_all(question.c_str()), k.answer) << k.key;
        EXPECT_STREQ(last_message(), k.message) << k.key;
        EXPECT_EQ(screen_line(0), "Run ^[[2J" + std::string(70, 'c'));
        EXPECT_EQ(screen_line(1), k.message);
    }
}

} // namespace
