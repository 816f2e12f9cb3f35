// The key loop and its dispatcher, driven by keys typed into the in-memory terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edit/decompile.h"
#include "io/files.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "sheet/parse.h"
#include "sheet_screen.h"
#include "ui/screen.h"
#include "ui/term.h"

namespace {

// Builds a one-character string holding ctrl()'s code for the letter, so control keys can be
// joined with ordinary ones in a typed key string.
std::string ctrl_key(char letter) {
    return std::string(1, static_cast<char>(ctrl(letter)));
}
// RET is a carriage return, which the loop takes as ctrl-M; ESC and TAB are likewise raw
// characters typed as they stand.
const std::string ESC = "\x1b";
const std::string TAB = "\t";
const std::string RET = "\r";

void expect_cursor(int row, int col) {
    EXPECT_EQ(cursor_row, row);
    EXPECT_EQ(cursor_col, col);
}

// Each case starts at A0 on a fresh screen. ctrl-U alone makes the next motion move 4, and twice
// makes it 16; digits typed after it replace that count (ctrl-U 5j moves 5). A 0 after ctrl-U is
// not a digit of a count but the motion to column A. In "3l2j" each count applies only to its own
// motion, giving row 2, column 3.
TEST(KeyLoop, CountsRepeatAndScaleMotions) {
    struct {
        std::string keys;
        int row, col;
    } cases[] = {
        {"12j", 12, 0},
        {ctrl_key('U') + "j", 4, 0},
        {ctrl_key('U') + ctrl_key('U') + "j", 16, 0},
        {ctrl_key('U') + "5j", 5, 0},
        {"lll" + ctrl_key('U') + "0", 0, 0}, // ctrl-U then 0 goes to column A
        {"lll0", 0, 0},
        {"3l2j", 2, 3},
        {"3" + ctrl_key('N'), 3, 0},
    };
    for (auto &k : cases) {
        fresh_screen();
        type_keys(k.keys);
        EXPECT_EQ(cursor_row, k.row) << k.keys;
        EXPECT_EQ(cursor_col, k.col) << k.keys;
    }
}

// With numeric set, a digit on the sheet opens a let line for the cursor's cell in insert mode;
// edit_pos 10 is the length of "let A0 = 5", so the cursor sits after the digit.
TEST(KeyLoop, NumericEntryStartsALetLine) {
    fresh_screen();
    numeric = 1;
    type_keys("5");
    EXPECT_STREQ(input_line, "let A0 = 5");
    EXPECT_EQ(edit_pos, 10);
    EXPECT_EQ(editor_mode_char(), 'i');
    EXPECT_EQ(screen_line(0), "i> let A0 = 5");

    // An arrow key enters the number, then moves.
    type_keys("7");
    // The arrow enters 57 into A0 and then moves down to row 1; edit_pos -1 means no line is open.
    vterm_push_key(TERM_KEY_DOWN);
    type_keys("");
    EXPECT_EQ(value_of("A0"), 57);
    EXPECT_EQ(edit_pos, -1);
    expect_cursor(1, 0);

    // The 5 replaces ctrl-U's count of 4, so the cursor goes from row 1 to row 6.
    type_keys(ctrl_key('U') + "5j");
    expect_cursor(6, 0);

    // An abandoned number is not entered by the next arrow key, nor is a later line.
    type_keys("8" + ctrl_key('G') + "=1");
    vterm_push_key(TERM_KEY_DOWN);
    type_keys("");
    EXPECT_EQ(edit_pos, 10);
    EXPECT_STREQ(input_line, "let A6 = 1");
    expect_cursor(7, 0);
    type_keys(ctrl_key('G'));

    // Nor is one abandoned from edit mode, before a cell is put up for editing.
    run_line("let A7 = 3");
    // The digit opens a let line, ESC goes to edit mode, and q then e put A7's own line up; the
    // arrow moves the cursor but enters nothing, so the line still reads "let A7 = 3".
    type_keys("8" + ESC + "qe");
    vterm_push_key(TERM_KEY_DOWN);
    type_keys("");
    EXPECT_EQ(edit_pos, static_cast<int>(strlen("let A7 = ")));
    EXPECT_STREQ(input_line, "let A7 = 3");
    expect_cursor(8, 0);
    type_keys(ctrl_key('G'));
}

// A count before + adds it (10 + 5 = 15); - with no count subtracts one (15 - 1 = 14).
TEST(KeyLoop, PlusAndMinusChangeTheNumberByTheCount) {
    fresh_screen();
    run_line("let A0 = 10");
    type_keys("5+");
    EXPECT_EQ(value_of("A0"), 15);
    type_keys("-");
    EXPECT_EQ(value_of("A0"), 14);
    EXPECT_GT(sheet_modified, 0);

    // On an empty position nothing happens and the count stays for the next key.
    type_keys("l3+j");
    EXPECT_EQ(cell_if_any(0, 1), nullptr);
    expect_cursor(3, 1);

    // C0 holds a formula, so + is refused and C0 keeps 14 * 2 = 28.
    run_line("let C0 = A0*2");
    cursor_row = 0;
    cursor_col = 2;
    type_keys("+");
    EXPECT_STREQ(last_message(), "Can't increment/decrement a formula\n");
    EXPECT_EQ(value_of("C0"), 28);

    run_line("let D0 = 1");
    run_line("lock D0");
    cursor_col = 3;
    type_keys("+");
    EXPECT_EQ(value_of("D0"), 1);
    EXPECT_STREQ(last_message(), "Cell D0 is locked");
}

// Each case gives the action after RETURN, the row and column limits (-1 for none), the start and
// the expected cursor. Action 1 moves down but wraps at rowlimit: from row 5 it goes to row 0 of
// the next column. Action 2 moves right, wrapping at collimit 2 to column 0 of the next row.
// Action 0 leaves the cursor where it is.
TEST(KeyLoop, NewLineActionFollowsLimits) {
    struct {
        int action, rowlimit, collimit, row, col;
        int want_row, want_col;
    } cases[] = {
        {1, 5, -1, 5, 0, 0, 1}, {1, 5, -1, 4, 0, 5, 0}, {1, -1, -1, 9, 2, 10, 2},
        {2, -1, 2, 3, 2, 4, 0}, {2, -1, 2, 3, 1, 3, 2}, {0, -1, -1, 3, 3, 3, 3},
    };
    for (auto &k : cases) {
        fresh_screen();
        craction = k.action;
        rowlimit = k.rowlimit;
        collimit = k.collimit;
        cursor_row = k.row;
        cursor_col = k.col;
        type_keys(RET);
        EXPECT_EQ(cursor_row, k.want_row) << k.action << " " << k.row;
        EXPECT_EQ(cursor_col, k.want_col) << k.action << " " << k.row;
        // ctrl-M on the sheet opens an empty line.
        EXPECT_EQ(edit_pos, 0);
        EXPECT_EQ(screen_line(0), "i>");
    }
}

// The top line shows the cell, its format (width 10, 2 decimals, kind 0) and its content; a number
// shows as its value and a formula as its text.
TEST(KeyLoop, EnteredFormulaShowsItsValue) {
    fresh_screen();
    type_keys("=2*3" + RET);
    EXPECT_EQ(value_of("A0"), 6);
    EXPECT_EQ(screen_line(3), "0         6.00<");
    EXPECT_EQ(screen_line(0), "A0 (10 2 0) [6]");
    type_keys("j=A0+1" + RET);
    EXPECT_EQ(screen_line(0), "A1 (10 2 0) [A0+1]");
    type_keys("k=10" + RET);
    // Automatic recalculation brings the dependent cell up to date before the next screen.
    EXPECT_EQ(screen_line(4), "1        11.00");
}

// After a quit key the three j's are left unread and the keyboard is not marked gone, so the loop
// stopped on the key rather than on running out.
TEST(KeyLoop, QuitKeysEndTheLoop) {
    for (std::string key : {std::string("q"), std::string("Q"), ctrl_key('C')}) {
        fresh_screen();
        type_keys(key + "jjj");
        EXPECT_FALSE(keyboard_gone());
        EXPECT_EQ(vterm_keys_left(), 3);
        vterm_clear_keys();
        expect_cursor(0, 0);
    }
    // Without a quit key the loop runs until the keys end, which marks the keyboard gone.
    type_keys("j");
    EXPECT_TRUE(keyboard_gone());
}

TEST(KeyLoop, UnknownKeysAreRefused) {
    fresh_screen();
    type_keys("Z");
    EXPECT_STREQ(last_message(), "No such command (Z)");
    EXPECT_EQ(screen_line(1), "No such command (Z)");
    type_keys(ctrl_key('K'));
    EXPECT_STREQ(last_message(), "No such command (^K)");
    // The message goes with the next key.
    type_keys(":");
    EXPECT_EQ(screen_line(1), "");
}

// Each case names the keys, the command line they should open with the cursor at its end, and the
// message shown beside it. The file defaults in the messages come from current_file, which each
// case sets first. A count before f widens the format line to that many columns, A:C for 3.
TEST(KeyLoop, KeysThatPromptForACommand) {
    struct {
        std::string keys;
        const char *line;
        const char *message;
    } cases[] = {
        {"=", "let A0 = ", ""},
        {"\"", "label A0 = \"", ""},
        {"<", "leftstring A0 = \"", ""},
        {">", "rightstring A0 = \"", ""},
        {".", "let A0 = .", ""},
        {"g", "goto [v] ", ""},
        {"G", "get [\"source\"] \"", "Default file is \"sheet.dat\""},
        {"P", "put [\"dest\" range] \"", "Default path is \"sheet.dat\""},
        {"M", "merge [\"source\"] \"", ""},
        {"R", "merge [\"macro_file\"] \"", ""},
        {"D", "mdir [\"macro_directory\"] \"", ""},
        {"W", "write [\"dest\" range] \"", "Default file is \"sheet.dat.asc\""},
        {"T", "tbl [\"dest\" range] \"", "Default file is \"sheet.dat.cln\""},
        {"S", "set ",
         "Options:byrows,bycols,iterations=n,tblstyle=(0|tbl|latex|slatex|tex|frame),<MORE>"},
        {"f", "format [for column] A ", "Current format is 10 2 0"},
        {"3f", "format [for columns] A:C ", "Current format is 10 2 0"},
        {"F", "fmt [format] A0 \"", ""},
    };
    for (auto &k : cases) {
        fresh_screen();
        snprintf(current_file, PATH_SIZE, "sheet.dat");
        type_keys(k.keys);
        EXPECT_STREQ(input_line, k.line) << k.keys;
        EXPECT_EQ(edit_pos, static_cast<int>(strlen(k.line))) << k.keys;
        EXPECT_STREQ(last_message(), k.message) << k.keys;
        type_keys(ctrl_key('G'));
        EXPECT_EQ(edit_pos, -1);
    }
}

// Styles 0 to 4 add their own suffix to the current file's name; style 5 gives no default message.
TEST(KeyLoop, TableDefaultNamesFollowTheStyle) {
    const char *names[] = {"s.cln", "s.tbl", "s.lat", "s.tex", "s.stx"};
    for (int style = 0; style <= 5; style++) {
        fresh_screen();
        snprintf(current_file, PATH_SIZE, "s");
        tblstyle = style;
        type_keys("T");
        std::string want = style < 5 ? std::string("Default file is \"") + names[style] + "\"" : "";
        EXPECT_EQ(last_message(), want) << style;
        type_keys(ctrl_key('G'));
    }
}

// The macro directory starts the file name in the merge line, followed by a slash.
TEST(KeyLoop, MacroDirectoryStartsTheMergeName) {
    fresh_screen();
    set_macro_dir(velaxstrdup("/usr/macros"));
    type_keys("R");
    EXPECT_STREQ(input_line, "merge [\"macro_file\"] \"/usr/macros/");
    type_keys(ctrl_key('G'));
    set_macro_dir(nullptr);
}

// A0 stays locked throughout, so no entry or edit key opens a line and each gives the same
// message.
TEST(KeyLoop, LockedCellRefusesEntryKeys) {
    fresh_screen();
    run_line("let A0 = 1");
    run_line("lock A0");
    for (std::string key : {"=", "\"", "<", ">", "e", "E"}) {
        type_keys(key);
        EXPECT_EQ(edit_pos, -1) << key;
        EXPECT_STREQ(last_message(), "Cell A0 is locked") << key;
    }
}

// e puts up the cell's formula in edit mode; F puts up its format string, with the cursor after
// its last character.
TEST(KeyLoop, EditKeysPutTheCellUpForEditing) {
    fresh_screen();
    run_line("let A0 = B0+2");
    run_line("fmt A0 \"0.0\"");
    type_keys("e");
    EXPECT_STREQ(input_line, "let A0 = B0+2");
    EXPECT_EQ(editor_mode_char(), 'e');
    type_keys(ctrl_key('G') + "F");
    EXPECT_STREQ(input_line, "fmt [format] A0 \"0.0");
    EXPECT_EQ(edit_pos, static_cast<int>(strlen(input_line)));
    EXPECT_EQ(editor_mode_char(), 'e');
}

// A line that prints longer than the command line holds is not opened cut: entering the cut
// line would silently replace the cell by something else.
TEST(KeyLoop, EditKeysRefuseALineTooLongToHold) {
    fresh_screen();
    // Typed length is 2 + 240 * 4 = 962; printed, each "+1e5" becomes "+100000", so 2 + 240 * 7 =
    // 1,682. The value is 1 + 240 * 100000 = 24000001.
    std::string formula = "B0"; // 962 characters typed, 1,682 printed: each 1e5 is 100000
    for (int i = 0; i < 240; i++)
        formula += "+1e5";
    run_line("let B0 = 1");
    run_line("let A0 = " + formula);
    std::string label = "label A1 = \"" + std::string(1100, 'x') + "\"";
    parse_text(label.c_str());
    struct {
        const char *key;
        int row;
        bool (*line)(int, int);
        const char *message;
    } cases[] = {
        {"e", 0, edit_value_line, "Formula too long to edit"},
        {"E", 1, edit_text_line, "Label too long to edit"},
    };
    // For each cell the key must refuse with its message and open no line; the RETURN after it
    // must then leave the cell's line as it was before.
    for (const auto &k : cases) {
        run_line(std::string("goto A") + std::to_string(k.row));
        std::string before = cell_line_text(k.line, k.row, 0);
        type_keys(k.key);
        EXPECT_STREQ(last_message(), k.message) << k.key;
        EXPECT_EQ(edit_pos, -1) << k.key;
        type_keys(RET);
        EXPECT_EQ(cell_line_text(k.line, k.row, 0), before) << k.key;
    }
    EXPECT_EQ(value_of("A0"), 24000001);
    EXPECT_EQ(strlen(label_of("A1")), 1100u);
}

// w goes to the next filled cell row by row (B1, D1, then A3) and b goes back the same way. From
// row 1, $ goes to the last filled cell of the row and # to the last of the column; ^ and HOME go
// to row 0, with HOME also going to column A.
TEST(KeyLoop, JumpsToFilledCells) {
    fresh_screen();
    run_line("let B1 = 1");
    run_line("label D1 = \"x\"");
    run_line("let A3 = 2");
    type_keys("w");
    expect_cursor(1, 1);
    type_keys("w");
    expect_cursor(1, 3);
    type_keys("w");
    expect_cursor(3, 0);
    type_keys("w");
    EXPECT_STREQ(last_message(), "At end of table");
    expect_cursor(3, 0);
    type_keys("2b");
    expect_cursor(1, 1);
    type_keys("b");
    EXPECT_STREQ(last_message(), "At start of table");

    cursor_row = 1;
    cursor_col = 0;
    type_keys("$");
    expect_cursor(1, 3);
    cursor_col = 0;
    type_keys("#");
    expect_cursor(3, 0);
    type_keys("^");
    expect_cursor(0, 0);
    cursor_row = 5;
    cursor_col = 5;
    vterm_push_key(TERM_KEY_HOME);
    type_keys("");
    expect_cursor(0, 0);
}

// The positions assume the 25-line, 80-column screen; a move past the shown window re-centres it,
// which the first_shown_row and first_shown_col checks trace.
TEST(KeyLoop, ScreenSizedMotions) {
    fresh_screen();
    type_keys("J");
    expect_cursor(23, 0); // 25 lines - 0 - 2, past the window: it centres
    EXPECT_EQ(first_shown_row, 13);
    type_keys("K");
    expect_cursor(9, 0); // 23 - 13 + 4
    type_keys("L");
    expect_cursor(9, 8); // 7 columns shown - 0 + 1
    EXPECT_EQ(first_shown_col, 5);
    type_keys("H");
    expect_cursor(9, 3); // 8 - 5 + 2
    // These are two keys, not ctrl-K: ^ goes to row 0 in column 3, and K from row 0 gives the
    // row-zero message.
    type_keys("^K");
    expect_cursor(0, 3);
    EXPECT_STREQ(last_message(), "At row zero");
}

// TAB starts pointing at a range from the cursor, ctrl-N and ctrl-F stretch it to B1, and ")" ends
// the pointing and writes the range into the line.
TEST(KeyLoop, TabPointsAtARangeForTheLine) {
    fresh_screen();
    type_keys("=@sum(" + TAB + ctrl_key('N') + ctrl_key('F'));
    EXPECT_TRUE(range_selecting);
    EXPECT_STREQ(last_message(), "Default range:  A0:B1");
    EXPECT_EQ(screen_line(1), "Default range:  A0:B1");
    type_keys(")");
    EXPECT_FALSE(range_selecting);
    EXPECT_STREQ(input_line, "let A0 = @sum(A0:B1)");

    // Pointing up and to the left gives the same rectangle, corners in order.
    type_keys(ctrl_key('G'));
    cursor_row = cursor_col = 1;
    type_keys("=@sum(" + TAB + ctrl_key('P') + ctrl_key('B') + ")");
    EXPECT_STREQ(input_line, "let B1 = @sum(A0:B1)");

    type_keys(ctrl_key('G'));
    cursor_row = cursor_col = 0;
    // The range menu starts the pointing itself.
    cursor_col = 1;
    type_keys("/c" + ctrl_key('N') + TAB);
    EXPECT_STREQ(input_line, "copy [dest_range src_range] B0:B1 ");
    EXPECT_EQ(edit_pos, static_cast<int>(strlen(input_line)));
    EXPECT_FALSE(range_selecting);
    type_keys(ctrl_key('G'));
}

// In the open line, ctrl-A inserts the cell's value as its format prints it (2.50), ctrl-V inserts
// the cell's name, and ctrl-W inserts the formula of C0.
TEST(KeyLoop, ControlKeysInsertCellTextIntoTheLine) {
    fresh_screen();
    run_line("let B0 = 2.5");
    run_line("let C0 = B0*2");
    cursor_col = 1;
    type_keys("=" + ctrl_key('A') + "+" + ctrl_key('V'));
    EXPECT_STREQ(input_line, "let B0 = 2.50+B0");
    type_keys(ctrl_key('G') + "l=" + ctrl_key('W'));
    EXPECT_STREQ(input_line, "let C0 = B0*2");
    type_keys(ctrl_key('G'));
}

// ctrl-X shows C0's formula, highlighted in its ten screen columns 24 to 33. ctrl-R instead
// highlights only B0, columns 14 to 23, which holds a plain number. Either highlight lasts one
// screen and is gone after the next key.
TEST(KeyLoop, FormulasHighlightedForOneScreen) {
    fresh_screen();
    run_line("let B0 = 1");
    run_line("let C0 = B0+1");
    type_keys("j" + ctrl_key('X'));
    EXPECT_EQ(screen_line(3).substr(24, 10), "      B0+1");
    EXPECT_EQ(vterm_standout_mask(3).substr(24), std::string(10, '#'));
    type_keys(ctrl_key('R'));
    EXPECT_EQ(screen_line(3).substr(24, 10), "      2.00");
    EXPECT_EQ(vterm_standout_mask(3).substr(14), std::string(10, '#'));
    type_keys(":");
    EXPECT_EQ(vterm_standout_mask(3).find('#', 4), std::string::npos);
}

// With autocalc off, A1 keeps 0 until @ recalculates it to 2 * 3 = 6.
TEST(KeyLoop, RecalculateKey) {
    fresh_screen();
    autocalc = 0;
    run_line("let A0 = 1");
    run_line("let A1 = A0*3");
    run_line("let A0 = 2");
    type_keys(":");
    EXPECT_EQ(value_of("A1"), 0);
    type_keys("@");
    EXPECT_EQ(value_of("A1"), 6);
    EXPECT_EQ(screen_line(4).substr(0, 14), "1         6.00");
}

// Each pair is a terminal key and what read_key returns for it: arrows become ctrl-keys, keypad
// and function keys become command keys, and HOME, PgDn, ordinary keys and byte 0xc3 pass through.
// F1 alone comes back as its code masked to seven bits.
TEST(KeyLoop, KeyTranslation) {
    struct {
        int from, to;
    } cases[] = {
        {TERM_KEY_DOWN, ctrl('N')},
        {TERM_KEY_UP, ctrl('P')},
        {TERM_KEY_LEFT, ctrl('B')},
        {TERM_KEY_RIGHT, ctrl('F')},
        {TERM_KEY_BACKSPACE, 8},
        {TERM_KEY_ENTER, 13},
        {TERM_KEY_DC, 'x'},
        {TERM_KEY_FIND, 'g'},
        {TERM_KEY_HELP, '?'},
        {TERM_KEY_SELECT, 'm'},
        {TERM_KEY_C1, '0'},
        {TERM_KEY_C3, '.'},
        {term_key_f(5), '4'},
        {term_key_f(10), '8'},
        {TERM_KEY_F0, '9'},
        {TERM_KEY_HOME, TERM_KEY_HOME},
        {TERM_KEY_NPAGE, TERM_KEY_NPAGE},
        {'a', 'a'},
        {0xc3, 0xc3},
        {term_key_f(1), (TERM_KEY_F0 + 1) & 0x7f},
    };
    for (auto &k : cases) {
        vterm_clear_keys();
        vterm_push_key(k.from);
        EXPECT_EQ(read_key(), k.to) << k.from;
    }
    // Once the pushed keys are used up, read_key returns ctrl-G and marks the keyboard gone.
    EXPECT_EQ(read_key(), ctrl('G')); // the keyboard has ended
    EXPECT_TRUE(keyboard_gone());
}

// The label's bytes above 127 are stored exactly as typed.
TEST(KeyLoop, NonAsciiTextReachesTheLabelUnchanged) {
    fresh_screen();
    type_keys("\"gr\xc3\xbc\xc3\x9f" + RET);
    ASSERT_NE(label_of("A0"), nullptr);
    EXPECT_STREQ(label_of("A0"), "gr\xc3\xbc\xc3\x9f");
}

TEST(KeyLoop, ResizedTerminalIsDrawnAgainAtItsNewSize) {
    fresh_screen();
    type_keys(":");
    vterm_set_size(30, 100);
    type_keys(":");
    EXPECT_EQ(shown_cols, 9);
    EXPECT_EQ(screen_line(2).substr(89), "I");
    EXPECT_EQ(screen_line(29).substr(0, 2), "26");
    vterm_set_size(25, 80);
}

// Of the values set in turn, the order ends as by columns; setting by rows afterwards is taken.
TEST(KeyLoop, CalculationOrderTakesOnlyRowsOrColumns) {
    fresh_screen();
    for (int order : {1, 0, 3, -1})
        set_calc_order(order);
    EXPECT_EQ(calc_order, BY_COLUMNS);
    set_calc_order(BY_ROWS);
    EXPECT_EQ(calc_order, BY_ROWS);
}

// After 30j, ctrl-L puts the first shown row at 19, so row 30 sits in the upper half.
TEST(KeyLoop, RedrawKeepsTheCursorRowInTheUpperHalf) {
    fresh_screen();
    type_keys("30j" + ctrl_key('L'));
    EXPECT_EQ(first_shown_row, 19);
}

} // namespace

// Outside a command line, u and U undo and redo a key action as one step; a count undoes that many
// steps.
TEST(KeyLoop, UndoAndRedoKeysTakeKeyActionsWhole) {
    fresh_screen();
    type_keys("=5" + RET + "l=7" + RET + "h");
    // x with a count clears both cells along the row; one u brings both back.
    type_keys("2x");
    EXPECT_EQ(cell_table[0][0], nullptr);
    type_keys("u");
    EXPECT_STREQ(last_message(), "Undone: erase A0:B0");
    EXPECT_EQ(value_of("A0"), 5);
    EXPECT_EQ(value_of("B0"), 7);
    type_keys("U");
    EXPECT_STREQ(last_message(), "Redone: erase A0:B0");
    EXPECT_EQ(cell_table[0][1], nullptr);
    type_keys("3u");
    EXPECT_STREQ(last_message(), "Undone 3 steps");
    EXPECT_EQ(cell_table[0][0] == nullptr || !(cell_table[0][0]->flags & HAS_VALUE), true);
    // In an open command line u keeps its line-editor meaning.
    type_keys("=12" + ESC + "xu" + RET);
    EXPECT_EQ(value_of("A0"), 12);
    type_keys("5U");
    EXPECT_STREQ(last_message(), "Nothing to redo");
}

// o and O open a sort line for the block around the cursor by its column; a title row of
// labels over numbers is left out, and RETURN sorts.
TEST(KeyLoop, SortKeysFillTheBlockBelowItsTitles) {
    // With the cursor on B1, the block A0:B3 is found, but its title row of labels over numbers is
    // left out, so the sort covers A1:B3 by column B. Ascending puts "a" in B1, descending "c"; A0
    // keeps its title.
    const struct {
        const char *key, *line, *b1;
    } cases[] = {{"o", "sort A1:B3 B", "a"}, {"O", "sort A1:B3 B desc", "c"}};
    for (const auto &c : cases) {
        fresh_screen();
        for (const char *l :
             {"label A0 = \"id\"", "label B0 = \"name\"", "let A1 = 3", "label B1 = \"c\"",
              "let A2 = 1", "label B2 = \"a\"", "let A3 = 2", "label B3 = \"b\""})
            perform_line(l);
        type_keys("jl");
        type_keys(c.key);
        EXPECT_STREQ(input_line, c.line);
        type_keys(RET);
        EXPECT_STREQ(label_of("B1"), c.b1);
        EXPECT_STREQ(label_of("A0"), "id");
    }
}
