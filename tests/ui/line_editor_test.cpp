// The command-line editor: typing, the edit-mode commands and motions, undo, repeat, the
// history ring and its search, entering and abandoning a line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/cell_table.h"
#include "model/globals.h"
#include "support/recording_host.h"
#include "support/screen.h"
#include "support/sheet.h"
#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/term_virtual.h"

namespace {

const std::string ESC(1, '\x1b');
const std::string RET(1, '\r');
const std::string BS(1, '\b');

class LineEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_sheet();
        vterm_clear_keys();
        reset_line_editor();
    }
    void TearDown() override {
        vterm_clear_keys();
        range_selecting = false;
        edit_pos = -1;
        reset_line_editor();
    }

    // A prompt as the dispatcher writes one: the text, the cursor at its end, insert mode.
    static void open_line(const char *text) {
        snprintf(input_line, sizeof input_line, "%s", text);
        edit_pos = static_cast<int>(strlen(input_line));
        start_insert_mode();
    }

    // Feeds keys as the dispatcher would, so that commands taking an argument key read the
    // next one from the same queue.
    static void keys(const std::string &text) {
        vterm_push_keys(text);
        while (vterm_keys_left() > 0)
            editor_key(read_key());
    }

    static std::string line() { return input_line; }
};

struct edit_case {
    const char *start; // the prompt, cursor at its end, insert mode
    const char *keys;
    const char *line;
    int pos;
};

TEST_F(LineEditor, EditCommandsAndMotions) {
    const edit_case cases[] = {
        // typing and backspace in insert mode
        {"let A0 = ", "12\b3", "let A0 = 13", 11},
        {"", "ab\b\b\b", "", 0},
        // ESC steps back onto the last character; x deletes under the cursor
        {"let",
         "\x1b"
         "0x",
         "et", 0},
        {"abc", "\x1bx", "ab", 1},
        {"abc", "\x1bxxxx", "", 0},
        {"abc",
         "\x1b"
         "0X",
         "abc", 0},
        {"abc", "\x1bX", "ac", 1},
        // h l 0 $ stay inside the line
        {"abc",
         "\x1b"
         "0hhh",
         "abc", 0},
        {"abc",
         "\x1b"
         "0llll",
         "abc", 2},
        {"abc",
         "\x1b"
         "0$",
         "abc", 2},
        {"", "\x1b$", "", 0},
        // words: runs of word characters or of other non-blanks, blanks between
        {"let A0 = B1+C2",
         "\x1b"
         "0w",
         "let A0 = B1+C2", 4},
        {"let A0 = B1+C2",
         "\x1b"
         "0www",
         "let A0 = B1+C2", 9},
        {"let A0 = B1+C2",
         "\x1b"
         "0wwwww",
         "let A0 = B1+C2", 12},
        {"let A0 = B1+C2",
         "\x1b"
         "0wwwwwww",
         "let A0 = B1+C2", 13},
        {"ab  ",
         "\x1b"
         "0w",
         "ab  ", 3},
        {"let A0 = B1+C2",
         "\x1b"
         "b",
         "let A0 = B1+C2", 12},
        {"let A0 = B1+C2",
         "\x1b"
         "bb",
         "let A0 = B1+C2", 11},
        {"let A0 = B1+C2",
         "\x1b"
         "bbb",
         "let A0 = B1+C2", 9},
        {"let A0 = B1+C2",
         "\x1b"
         "bbbbbb",
         "let A0 = B1+C2", 0},
        {"xy ab",
         "\x1b"
         "b",
         "xy ab", 3},
        // f and t
        {"let A0 = 5",
         "\x1b"
         "0f=",
         "let A0 = 5", 7},
        {"let A0 = 5",
         "\x1b"
         "0t=",
         "let A0 = 5", 6},
        {"let A0 = 5",
         "\x1b"
         "0fz",
         "let A0 = 5", 0},
        {"let A0 = 5",
         "\x1b"
         "0tl",
         "let A0 = 5", 0},
        // d and c with each motion
        {"goto A5",
         "\x1b"
         "0dw",
         "A5", 0},
        {"goto A5",
         "\x1b"
         "0wdw",
         "goto ", 5},
        {"goto A5",
         "\x1b"
         "db",
         "goto 5", 5},
        {"let A0 = 5",
         "\x1b"
         "0df=",
         " 5", 0},
        {"let A0 = 5",
         "\x1b"
         "0dt=",
         "= 5", 0},
        {"let A0 = 5",
         "\x1b"
         "0dfz",
         "et A0 = 5", 0},
        {"let A0 = 5",
         "\x1b"
         "0dtl",
         "et A0 = 5", 0},
        {"abc",
         "\x1b"
         "0ldh",
         "bc", 0},
        {"abc",
         "\x1b"
         "0dl",
         "bc", 0},
        {"abc",
         "\x1b"
         "0dq",
         "abc", 0},
        {"goto A5",
         "\x1b"
         "0cwput ",
         "put A5", 4},
        // D, r, R
        {"abcdef",
         "\x1b"
         "0llD",
         "ab", 1},
        {"abc",
         "\x1b"
         "0rX",
         "Xbc", 0},
        {"", "\x1brZ", "Z", 0},
        {"abc",
         "\x1b"
         "0lRxyz",
         "axyz", 4},
        {"abc",
         "\x1b"
         "0Rxy\b",
         "xc", 1},
        // i a I A
        {"bd",
         "\x1b"
         "0ia",
         "abd", 1},
        {"bd",
         "\x1b"
         "0ac",
         "bcd", 2},
        {"bd", "\x1bIa", "abd", 1},
        {"bd",
         "\x1b"
         "0Ae",
         "bde", 3},
        // keys without a command do nothing
        {"abc", "\x1bZ%", "abc", 2},
    };
    for (const edit_case &c : cases) {
        SetUp();
        open_line(c.start);
        keys(c.keys);
        EXPECT_EQ(line(), c.line) << "line \"" << c.start << "\" keys " << c.keys;
        EXPECT_EQ(edit_pos, c.pos) << "line \"" << c.start << "\" keys " << c.keys;
    }
}

TEST_F(LineEditor, ModeCharacters) {
    EXPECT_EQ(editor_mode_char(), '.');
    open_line("let A0 = ");
    EXPECT_EQ(editor_mode_char(), 'i');
    keys(ESC);
    EXPECT_EQ(editor_mode_char(), 'e');
    keys("R");
    EXPECT_EQ(editor_mode_char(), 'R');
    keys(ESC + "/");
    EXPECT_EQ(editor_mode_char(), '/');
    EXPECT_EQ(line(), "/");
    EXPECT_EQ(edit_pos, 1);
}

TEST_F(LineEditor, ReturnOnTheSheetOpensAnEmptyLine) {
    start_edit_mode();
    input_line[0] = 'x';
    editor_key(KEY_CTRL_M);
    EXPECT_EQ(edit_pos, 0);
    EXPECT_EQ(line(), "");
    EXPECT_EQ(editor_mode_char(), 'i');
}

TEST_F(LineEditor, ReturnAfterAnAbandonedSearchOpensAnEmptyLine) {
    open_line("");
    keys(ESC + "/A5");
    edit_pos = -1; // ctrl-G on the sheet
    editor_key(KEY_CTRL_M);
    EXPECT_EQ(edit_pos, 0);
    EXPECT_EQ(line(), "");
    EXPECT_EQ(editor_mode_char(), 'i');
}

TEST_F(LineEditor, TypingWithNoLineOpenOpensOne) {
    insert_char('g');
    EXPECT_EQ(line(), "g");
    EXPECT_EQ(edit_pos, 1);
    edit_pos = -1;
    insert_text("B3");
    EXPECT_EQ(line(), "B3");
}

TEST_F(LineEditor, InsertTextAtTheCursor) {
    open_line("let  = 1");
    edit_pos = 4;
    insert_text("C7");
    EXPECT_EQ(line(), "let C7 = 1");
    EXPECT_EQ(edit_pos, 6);
}

TEST_F(LineEditor, AFullLineDropsWhatDoesNotFit) {
    std::string long_text(1020, 'a');
    open_line(long_text.c_str());
    keys("bcdef");
    EXPECT_EQ(strlen(input_line), 1023u);
    EXPECT_EQ(line().substr(1020), "bcd");
    keys(ESC + "0Rxy");
    EXPECT_EQ(line().substr(0, 3), "xya");
    keys(ESC + "$rz");
    EXPECT_EQ(strlen(input_line), 1023u);
    EXPECT_EQ(input_line[1022], 'z');
}

// Typed UTF-8 text: "ü" is two bytes, "€" three. Deleting, stepping and replacing take whole
// characters, so that the line never holds a character cut in half.
TEST_F(LineEditor, NonAsciiCharactersAreNeverSplit) {
    const edit_case cases[] = {
        // insert mode: backspace
        {"gr\xc3\xbc", "\bn", "grn", 3},
        {"a\xe2\x82\xac", "\b\b", "", 0},
        // ESC, h, l, t and D land on the first byte of a character
        {"\xc3\xbc\xc3\xbc", "\x1b", "\xc3\xbc\xc3\xbc", 2},
        {"\xc3\xbcz", "\x1bhx", "z", 0},
        {"\xc3\xbcz",
         "\x1b"
         "0lx",
         "\xc3\xbc", 0},
        {"ab\xc3\xbcz",
         "\x1b"
         "0tz",
         "ab\xc3\xbcz", 2},
        {"\xc3\xbc"
         "ab",
         "\x1bhD", "\xc3\xbc", 0},
        // a, x, X and the motions of d take whole characters
        {"a\xc3\xbcz",
         "\x1b"
         "0lax",
         "a\xc3\xbcxz", 4},
        {"a\xc3\xbc", "\x1bx", "a", 0},
        {"a\xc3\xbcz", "\x1bX", "az", 1},
        {"a\xc3\xbcz",
         "\x1b"
         "dh",
         "az", 1},
        {"a\xc3\xbcz",
         "\x1b"
         "0ldl",
         "az", 1},
        {"ab\xc3\xbcz",
         "\x1b"
         "0df\xc3\xbc",
         "z", 0},
        // r and R replace a whole character, by one typed in one or several bytes
        {"a\xc3\xbcz",
         "\x1b"
         "0lrx",
         "axz", 1},
        {"a\xc3\xbcz", "\x1bhr\xe2\x82\xac", "a\xe2\x82\xacz", 1},
        {"a\xc3\xbcz", "\x1bhRxy", "axy", 3},
        {"abz", "\x1bhR\xc3\xbc", "a\xc3\xbcz", 3},
        // a byte that is no part of a character is one of its own, as the screen shows it
        {"a\xc3\xbc\xbcz",
         "\x1b"
         "0lx",
         "a\xbcz", 1},
        {"a\xc3\xbc\xbcz", "\x1bhx", "a\xc3\xbcz", 3},
    };
    for (const edit_case &c : cases) {
        open_line(c.start);
        keys(c.keys);
        EXPECT_EQ(line(), c.line) << "line \"" << c.start << "\" keys " << c.keys;
        EXPECT_EQ(edit_pos, c.pos) << "line \"" << c.start << "\" keys " << c.keys;
    }
    // A character that no longer fits is dropped whole.
    std::string long_text(1022, 'a');
    open_line(long_text.c_str());
    keys("\xc3\xbc");
    EXPECT_EQ(line(), long_text);
}

TEST_F(LineEditor, AbandonLeavesTheTextButClosesTheLine) {
    open_line("erase [range] ");
    range_selecting = true;
    keys(ESC + ESC);
    EXPECT_EQ(edit_pos, -1);
    EXPECT_FALSE(range_selecting);
    EXPECT_EQ(line(), "erase [range] ");
    open_line("goto A1");
    keys(ESC + "q");
    EXPECT_EQ(edit_pos, -1);
}

TEST_F(LineEditor, UndoAndUndoOfTheUndo) {
    open_line("let A0 = 12");
    keys(ESC + "0dw");
    EXPECT_EQ(line(), "A0 = 12");
    keys("u");
    EXPECT_EQ(line(), "let A0 = 12");
    EXPECT_EQ(edit_pos, 0);
    keys("u");
    EXPECT_EQ(line(), "A0 = 12");
    // Motions are not changes: u still swaps with the line before dw.
    keys("$hu");
    EXPECT_EQ(line(), "let A0 = 12");
}

TEST_F(LineEditor, UndoWithNothingSavedDoesNothing) {
    open_line("abc");
    keys(ESC + "u");
    EXPECT_EQ(line(), "abc");
    EXPECT_EQ(edit_pos, 2);
}

TEST_F(LineEditor, DotRepeatsTheLastChange) {
    open_line("xy");
    keys(ESC + "0iabc" + ESC + ".");
    EXPECT_EQ(line(), "abcabcxy");
    // The recording is kept: another dot inserts the same letters again.
    keys("0.");
    EXPECT_EQ(line(), "abcabcabcxy");
}

TEST_F(LineEditor, DotReplaysArgumentKeys) {
    open_line("a-b-c-d");
    keys(ESC + "0df-");
    EXPECT_EQ(line(), "b-c-d");
    keys(".");
    EXPECT_EQ(line(), "c-d");
    keys("0rZ"
         "l.");
    EXPECT_EQ(line(), "ZZd");
}

TEST_F(LineEditor, DotOnTheNextLineRepeatsTheChangeButNeverEnters) {
    open_line("");
    keys(ESC + "ilet A3 = 4" + RET);
    EXPECT_EQ(edit_pos, -1);
    // Keys typed into the new line are not added to the recording.
    open_line("goto B");
    keys("2" + ESC + ".");
    EXPECT_EQ(line(), "goto Blet A3 = 42");
    EXPECT_EQ(edit_pos, 16);
    EXPECT_EQ(editor_mode_char(), 'i');
}

TEST_F(LineEditor, DotRepeatsADeletionOnALaterLine) {
    open_line("abc");
    keys(ESC + "0x");
    keys(ESC); // abandoned
    open_line("xyz");
    start_edit_mode();
    keys(".");
    EXPECT_EQ(line(), "xy");
}

TEST_F(LineEditor, RepeatRecordsAtMost199Keys) {
    open_line("");
    keys(ESC + "i" + std::string(250, 'a') + ESC + "0.");
    // The recording holds "i" and 198 letters; ESC did not fit.
    EXPECT_EQ(strlen(input_line), 250u + 198u);
    EXPECT_EQ(editor_mode_char(), 'i');
}

TEST_F(LineEditor, EnteringStoresTheLineAndRunsIt) {
    open_line("let A0 = ");
    keys("1+2");
    range_selecting = true;
    keys(RET);
    EXPECT_EQ(edit_pos, -1);
    EXPECT_FALSE(range_selecting);
    EXPECT_DOUBLE_EQ(value_of("A0"), 3.0);
    open_line("");
    keys(ESC + "k");
    EXPECT_EQ(line(), "let A0 = 1+2");
    EXPECT_EQ(edit_pos, 0);
}

// A slip leaves the line open with the cursor at the error, nothing done; mended, it runs, and
// Escape leaves it as it stands.
TEST_F(LineEditor, ALineInErrorStaysOpenAtTheError) {
    open_line("let A0 = ");
    keys("1,000" + RET);
    EXPECT_EQ(line(), "let A0 = 1,000");
    EXPECT_EQ(edit_pos, 11);
    EXPECT_EQ(cell_if_any(0, 0), nullptr);
    EXPECT_STREQ(last_message(), "Syntax error: let A0 = 1,<=000");
    keys(BS + RET);
    EXPECT_EQ(edit_pos, -1);
    EXPECT_DOUBLE_EQ(value_of("A0"), 1000.0);
    open_line("let B1 = 2 )");
    keys(RET);
    EXPECT_EQ(edit_pos, 12);
    keys(ESC + ESC);
    EXPECT_EQ(edit_pos, -1);
    EXPECT_EQ(cell_if_any(1, 1), nullptr);
}

class History : public LineEditor {
  protected:
    // Enters "let A1 = 1" ... "let An = n".
    static void enter_lines(int n) {
        for (int i = 1; i <= n; i++) {
            char text[40];
            snprintf(text, sizeof text, "let A%d = %d", i, i);
            open_line(text);
            keys(RET);
        }
    }
    static std::string numbered(int i) {
        return "let A" + std::to_string(i) + " = " + std::to_string(i);
    }
};

TEST_F(History, OlderAndNewerOverTwelveLines) {
    enter_lines(12);
    open_line("");
    keys(ESC);
    for (int i = 12; i >= 3; i--) {
        keys("k");
        EXPECT_EQ(line(), numbered(i));
    }
    keys("-");
    EXPECT_EQ(line(), numbered(3)) << "stops at the oldest of the ten";
    for (int i = 4; i <= 12; i++) {
        keys(i % 2 ? "j" : "+");
        EXPECT_EQ(line(), numbered(i));
    }
    keys("j");
    EXPECT_EQ(line(), numbered(12)) << "stops at the newest";
}

TEST_F(History, FewerLinesThanSlots) {
    enter_lines(3);
    open_line("");
    keys(ESC + "kkkk");
    EXPECT_EQ(line(), numbered(1));
    keys("jjjj");
    EXPECT_EQ(line(), numbered(3));
}

TEST_F(History, EmptyHistoryGivesAnEmptyLine) {
    open_line("abc");
    keys(ESC + "k");
    EXPECT_EQ(line(), "");
    EXPECT_EQ(edit_pos, 0);
}

TEST_F(History, Search) {
    enter_lines(12);
    open_line("");
    keys(ESC + "/A1" + RET);
    EXPECT_EQ(line(), numbered(12));
    EXPECT_EQ(editor_mode_char(), '/');
    keys("n");
    EXPECT_EQ(line(), numbered(11));
    keys("n");
    EXPECT_EQ(line(), numbered(10));
    keys("n");
    EXPECT_EQ(line(), numbered(3)) << "no older match: the oldest line stays";
    // Edit commands work on the line found.
    keys("0dw");
    EXPECT_EQ(line(), "A3 = 3");
}

TEST_F(History, SearchIsCaseSensitiveSubstring) {
    enter_lines(6);
    open_line("");
    keys(ESC + "/A5 " + RET);
    EXPECT_EQ(line(), numbered(5));
    keys("/a5" + RET);
    EXPECT_EQ(line(), numbered(1));
}

TEST_F(History, SearchWithTheSlashDeletedReturnsToEditMode) {
    enter_lines(2);
    open_line("");
    keys(ESC + "/" + BS + RET);
    EXPECT_EQ(editor_mode_char(), 'e');
    EXPECT_EQ(edit_pos, 0);
    EXPECT_EQ(line(), "");
    keys("k");
    EXPECT_EQ(line(), numbered(2));
}

TEST_F(History, ARingOfTenSlotsAfterWrapping) {
    enter_lines(25);
    open_line("");
    keys(ESC);
    for (int i = 25; i >= 16; i--) {
        keys("k");
        EXPECT_EQ(line(), numbered(i));
    }
    keys("k");
    EXPECT_EQ(line(), numbered(16));
}

} // namespace

namespace {

// Through the key loop and the screen, as a user types.
class LineEditorOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        start_screen(25, 80);
        reset_line_editor();
    }
    void TearDown() override {
        vterm_clear_keys();
        edit_pos = -1;
        reset_line_editor();
    }
};

TEST_F(LineEditorOnScreen, ReturnOnTheSheetShowsAnEmptyInsertLine) {
    type_keys("\r");
    EXPECT_EQ(screen_line(0), "i>");
    type_keys("goto B2\x1b");
    EXPECT_EQ(screen_line(0), "e> goto B2");
}

TEST_F(LineEditorOnScreen, EditAFormulaAndRecallItFromTheHistory) {
    type_keys("=A1*2\r");
    type_keys("e$r5\r");
    EXPECT_EQ(screen_line(0), "A0 (10 2 0) [A1*5]");
    type_keys("\r\x1bkk");
    EXPECT_EQ(screen_line(0), "e> let A0 = A1*2");
    type_keys("j");
    EXPECT_EQ(screen_line(0), "e> let A0 = A1*5");
}

} // namespace
