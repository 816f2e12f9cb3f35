// A terminal that changes size while a question, a one-key menu or a help page waits for its
// key: the screen is drawn again at the new size with the same question, and the wait goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/cell_table.h"
#include "model/host.h"
#include "sheet_screen.h"
#include "ui/help.h"
#include "ui/screen.h"

namespace {

const std::string ctrl_t(1, ctrl('T'));
const std::string ctrl_e(1, ctrl('E'));

class Resize : public ::testing::Test {
  protected:
    void SetUp() override { fresh_screen(); }
    void TearDown() override {
        vterm_clear_keys();
        vterm_set_size(25, 80);
        edit_pos = -1;
        range_selecting = false;
        reset_line_editor();
    }
    // Types the keys with a resize to 30 x 100 after the opening ones, then the rest.
    static void type_around_resize(const std::string &opening, const std::string &rest) {
        vterm_push_keys(opening);
        vterm_push_resize(30, 100);
        type_keys(rest);
    }
};

// The menus wait on; the sheet behind them is drawn at the new width (columns to I).
TEST_F(Resize, MenusAreShownAgainAndStillTakeTheirKey) {
    struct {
        const char *name;
        std::string opening;
        const char *choices;
    } cases[] = {
        {"range", "/",
         "Range: x:erase v:value c:copy f:fill d:def l:lock U:unlock s:show u:undef F:fmt"},
        {"toggle", ctrl_t, "Toggle: a:auto,c:cell,e:ext funcs,n:numeric,t:top,$:pre-scale,<MORE>"},
        {"row/column", "i", "Insert row/column:  r: row  c: column"},
    };
    for (auto &c : cases) {
        SetUp();
        vterm_push_keys(c.opening);
        vterm_push_resize(30, 100);
        // The keyboard ends here, which cancels the menu quietly once it has been drawn again.
        type_keys("");
        EXPECT_EQ(screen_line(1), c.choices) << c.name;
        EXPECT_EQ(screen_line(2).substr(89), "I") << c.name;
        EXPECT_EQ(screen_line(29).substr(0, 2), "26") << c.name;
        TearDown();
    }

    run_line("let A0 = 5");
    type_around_resize("i", "r");
    EXPECT_EQ(value_of("A1"), 5) << "the row was inserted above A0";
    TearDown();
    SetUp();
    type_around_resize(ctrl_t, "n");
    EXPECT_EQ(numeric, 1);
    EXPECT_STREQ(last_message(), "Numeric input enabled.");
    TearDown();
    SetUp();
    type_around_resize("/", "x");
    EXPECT_STREQ(input_line, "erase [range] ");
    EXPECT_GE(edit_pos, 0);
}

TEST_F(Resize, QuestionIsAskedAgainAndAnswered) {
    vterm_push_resize(30, 100);
    vterm_push_keys("y");
    EXPECT_EQ(ask_yes_no("Save it? "), reply::yes);
    EXPECT_STREQ(last_message(), "");

    vterm_push_resize(25, 80);
    EXPECT_EQ(ask_yes_no("Save it? "), reply::cancelled); // the keyboard ends after the resize
    EXPECT_EQ(screen_line(0), "Save it?");
    EXPECT_EQ(screen_line(2).substr(69), "G");
}

TEST_F(Resize, HelpStaysOnItsPage) {
    vterm_push_resize(30, 100);
    vterm_push_keys("q");
    EXPECT_EQ(show_help_screen(1), 'q');
    EXPECT_EQ(screen_line(0), "Which Screen? [a-o, q]");
    EXPECT_EQ(screen_line(2), "     B: Toggle Options");

    type_around_resize("?b", "q");
    EXPECT_EQ(vterm_keys_left(), 0);
    EXPECT_EQ(screen_line(0), "A0 (10 2 0) []");
}

// In the sheet a resize is no key: a count, a line being typed and a jump's direction go on.
TEST_F(Resize, KeysAroundAResizeKeepTheirMeaning) {
    type_around_resize("2", "j");
    EXPECT_EQ(cursor_row, 2);
    type_around_resize("=1", "+2\r");
    EXPECT_EQ(value_of("A2"), 3);
    run_line("let A0 = 1");
    run_line("let B0 = 1");
    run_line("let C0 = 1");
    cursor_row = 0;
    type_around_resize(ctrl_e, "l");
    EXPECT_EQ(cursor_col, 2);
}

} // namespace
