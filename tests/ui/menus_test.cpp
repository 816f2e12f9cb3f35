// The one-key menus (ctrl-T, "/", the row/column menu), ctrl-E, x, c and the shell escape.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "edit/cell_commands.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "recalc/recalc.h"
#include "support/env.h"
#include "support/files.h"
#include "support/screen.h"
#include "support/sheet.h"
#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/menus.h"
#include "ui/term_virtual.h"

namespace {

const char ESC[] = "\x1b";

class Menus : public ::testing::Test {
  protected:
    void SetUp() override {
        start_screen(25, 80);
        vterm_clear_keys();
        reset_line_editor();
        range_selecting = false;
        mark_row = mark_col = 0;
    }
    // Leave nothing behind for the tests of other modules.
    void TearDown() override {
        vterm_clear_keys();
        range_selecting = false;
        mark_row = mark_col = 0;
        edit_pos = -1;
        reset_line_editor();
    }

    // Runs one command line and fails the test with that line shown if `run_line` reports an error
    // (a true result). ASSERT_FALSE only returns from this helper, so the calling test goes on
    // after the failure is recorded.
    static void let(const char *line) { ASSERT_FALSE(run_line(line)) << line; }
    // A cell counts as empty when it has neither the HAS_VALUE flag nor a label. Its expression
    // field is not looked at.
    static bool empty_at(const char *name) {
        cell *c = cell_named(name);
        return !(c->flags & HAS_VALUE) && c->label == nullptr;
    }
};

// ---- ctrl-T -------------------------------------------------------------------------------

struct toggle_case {
    // The key pressed at the ctrl-T menu.
    char key;
    // The global flag that key flips. Several keys share one: a and m, e and E, t and T.
    int *option;
    const char *message; // with %s for "en" or "dis"
};

// Each key is pressed twice, so the option goes from its default to the opposite and back. The
// message word is chosen from the value before the key. For 'a', autocalc starts at 1, so the
// first round expects "Automatic recalculation disabled." and the second expects "...enabled.".
TEST_F(Menus, EveryFlagToggleFlipsShowsAndMarksTheSheet) {
    const toggle_case cases[] = {
        {'a', &autocalc, "Automatic recalculation %sabled."},
        {'m', &autocalc, "Automatic recalculation %sabled."},
        {'c', &cellcur, "Cell highlighting %sabled."},
        {'e', &extfun, "External functions %sabled."},
        {'l', &autolabel, "Autolabel %sabled."},
        {'n', &numeric, "Numeric input %sabled."},
        {'t', &toprow, "Top line %sabled."},
        {'T', &toprow, "Top line %sabled."},
        {'E', &extfun, "External functions %sabled."},
    };
    for (const toggle_case &c : cases) {
        // Restarts from the defaults for every key. Without this, sheet_modified would keep
        // counting across keys and the round + 1 check would fail after the first case.
        SetUp();
        for (int round = 0; round < 2; round++) {
            int before = *c.option;
            int redraws = full_redraw;
            vterm_push_key(c.key);
            toggle_menu();
            EXPECT_EQ(*c.option, !before) << c.key;
            char expected[80];
            snprintf(expected, sizeof expected, c.message, before ? "dis" : "en");
            EXPECT_STREQ(last_message(), expected) << c.key;
            // sheet_modified goes up by one per toggle: 1 after the first round, 2 after the
            // second.
            EXPECT_EQ(sheet_modified, round + 1) << c.key;
            // full_redraw is used as a counter: any toggle must raise it.
            EXPECT_GT(full_redraw, redraws) << c.key;
        }
    }
}

TEST_F(Menus, ToggleCancelAndInvalidKeysChangeNothing) {
    // int{'q'} keeps every element an int, so the braced list deduces as
    // std::initializer_list<int>. A bare 'q' is a char, and mixing it with the ints would stop the
    // deduction.
    for (int key : {27, ctrl('G'), int{'q'}}) {
        SetUp();
        int redraws = full_redraw;
        vterm_push_key(key);
        toggle_menu();
        EXPECT_EQ(sheet_modified, 0) << key;
        // Even a cancelled or unknown key redraws the screen. Only the message left by the last
        // key, 'q', is checked after the loop.
        EXPECT_GT(full_redraw, redraws) << key;
        EXPECT_EQ(autocalc, 1);
        EXPECT_EQ(toprow, 1);
    }
    EXPECT_STREQ(last_message(), "Invalid toggle command");
}

// craction steps 0, 1, 2, 0. Each press shows the message for the new value: from 0 the first
// press gives 1 and "Down row after new line". Each press also marks the sheet, so three presses
// give 3.
TEST_F(Menus, CraftionCyclesThroughItsThreeValues) {
    const char *messages[] = {"Down row after new line", "Right column after new line",
                              "No action after new line"};
    for (int i = 0; i < 3; i++) {
        vterm_push_key('r');
        toggle_menu();
        EXPECT_EQ(craction, (i + 1) % 3);
        EXPECT_STREQ(last_message(), messages[i]);
    }
    EXPECT_EQ(sheet_modified, 3);
    // A value outside the cycle, as set may leave it, still steps to one of the three.
    for (int start : {-5, -1, 7}) {
        craction = start;
        vterm_push_key('r');
        toggle_menu();
        EXPECT_GE(craction, 0) << start;
        EXPECT_LT(craction, 3) << start;
    }
    // craction is a global that outlives the test, and TearDown does not reset it.
    craction = 0;
}

TEST_F(Menus, PrescaleLimitsAndEncryption) {
    // '$' switches prescale between 0.01 and 1.0.
    vterm_push_key('$');
    toggle_menu();
    EXPECT_DOUBLE_EQ(prescale, 0.01);
    EXPECT_STREQ(last_message(), "Prescale enabled.");
    vterm_push_key('$');
    toggle_menu();
    EXPECT_DOUBLE_EQ(prescale, 1.0);
    EXPECT_STREQ(last_message(), "Prescale disabled.");

    // 'z' takes the limits from the cursor position, so row 7, column 3 must come back as rowlimit
    // 7 and collimit 3.
    cursor_row = 7;
    cursor_col = 3;
    vterm_push_key('z');
    toggle_menu();
    EXPECT_EQ(rowlimit, 7);
    EXPECT_EQ(collimit, 3);
    EXPECT_STREQ(last_message(), "Row and column limits set");

    vterm_push_key('x');
    toggle_menu();
    EXPECT_STREQ(last_message(), "Encryption not available.");
}

// ---- "/" ----------------------------------------------------------------------------------

TEST_F(Menus, RangeCommandsOpenTheirPrompts) {
    struct range_case {
        int key;
        const char *prompt;
        int pointing;
    };
    // Every prompt except undefine starts range pointing. The define prompt ends in an open quote,
    // so the name is typed straight after it.
    const range_case cases[] = {
        {'x', "erase [range] ", 1},
        {'v', "value [range] ", 1},
        {'c', "copy [dest_range src_range] ", 1},
        {'f', "fill [range start inc] ", 1},
        {'l', "lock [range] ", 1},
        {'U', "unlock [range] ", 1},
        {'F', "fmt [range \"format\"] ", 1},
        {'d', "define [string range] \"", 1},
        {'u', "undefine [range] ", 0},
    };
    for (const range_case &c : cases) {
        SetUp();
        cursor_row = 4;
        cursor_col = 2;
        // The editor is put in edit mode first, so the 'i' check below shows that opening the
        // prompt switched it to insert mode.
        start_edit_mode();
        vterm_push_key(c.key);
        range_menu();
        EXPECT_STREQ(input_line, c.prompt);
        // The cursor sits after the prompt: "erase [range] " is 14 bytes, so edit_pos is 14.
        EXPECT_EQ(edit_pos, static_cast<int>(strlen(c.prompt))) << c.prompt;
        EXPECT_EQ(editor_mode_char(), 'i') << c.prompt;
        EXPECT_EQ(range_selecting, c.pointing) << c.prompt;
        if (c.pointing) {
            EXPECT_EQ(range_anchor_row, 4);
            EXPECT_EQ(range_anchor_col, 2);
        }
        // Opening a prompt changes nothing: a prompt given up leaves the sheet unmodified.
        EXPECT_EQ(sheet_modified, 0) << c.prompt;
    }
}

// 's' with no names defined is refused, and 'X' is not a command. ESC leaves no line open and
// marks nothing.
TEST_F(Menus, RangeMenuRefusals) {
    vterm_push_key('s');
    range_menu();
    EXPECT_STREQ(last_message(), "No ranges defined");
    vterm_push_key('X');
    range_menu();
    EXPECT_STREQ(last_message(), "Invalid region command");
    vterm_push_key(27);
    range_menu();
    EXPECT_EQ(edit_pos, -1);
    EXPECT_EQ(sheet_modified, 0);
}

TEST_F(Menus, NamesAreListedSortedThroughThePager) {
    scratch_dir dir;
    // PAGER is set to "cat > file", so whatever the menu pipes to the pager lands in this file for
    // inspection.
    std::string listing = dir / "list";
    let("define \"zeta\" B2");
    let("define \"alpha\" A1:C3");
    env_var pager("PAGER", ("cat > " + listing).c_str());
    // The "\r" after 's' answers the pause that follows the pager.
    vterm_push_keys("s\r");
    testing::internal::CaptureStdout(); // the pause after the pager
    range_menu();
    testing::internal::GetCapturedStdout();
    std::string s = slurp(listing);
    size_t alpha = s.find("alpha"), zeta = s.find("zeta");
    EXPECT_NE(alpha, std::string::npos) << s;
    EXPECT_NE(zeta, std::string::npos) << s;
    // zeta was defined first, so finding alpha ahead of it shows the listing is sorted.
    EXPECT_LT(alpha, zeta) << s;
    EXPECT_NE(s.find("A1:C3"), std::string::npos) << s;
}

// ---- the row/column menu ------------------------------------------------------------------

TEST_F(Menus, RowColumnMenuAsksWithTheCommandsName) {
    const std::pair<int, const char *> cases[] = {
        {'i', "Insert row/column:  r: row  c: column"},
        {'a', "Append row/column:  r: row  c: column"},
        {'d', "Delete row/column:  r: row  c: column"},
        {'p', "Pull row/column:  r: row  c: column  m: merge"},
        {'v', "Values row/column:  r: row  c: column"},
        {'z', "Zap row/column:  r: row  c: column"},
        {'s', "Show row/column:  r: row  c: column"},
    };
    // ESC is queued first, so each menu shows its question and is then cancelled. Only pull offers
    // "m: merge".
    for (auto [key, question] : cases) {
        vterm_push_key(27);
        row_column_menu(key, 1);
        EXPECT_STREQ(last_message(), question);
    }
    // 'm' is refused for insert because merge belongs to pull alone.
    for (int bad : {'m', 'x'}) {
        vterm_push_key(bad);
        row_column_menu('i', 1);
        EXPECT_STREQ(last_message(), "Invalid row/column command");
    }
    EXPECT_EQ(sheet_modified, 0);
}

TEST_F(Menus, InsertAndDeleteRowsAndColumns) {
    let("let A1 = 5");
    let("let A4 = 6");
    // Two rows inserted at row 1 push A1 to A3 and A4 to A6, leaving row 1 empty. Success leaves
    // no message.
    cursor_row = 1;
    vterm_push_key('r');
    row_column_menu('i', 2);
    EXPECT_DOUBLE_EQ(value_of("A3"), 5.0);
    EXPECT_DOUBLE_EQ(value_of("A6"), 6.0);
    EXPECT_EQ(cell_if_any(1, 0), nullptr);
    EXPECT_EQ(last_message()[0], '\0');

    vterm_push_key(ctrl('B')); // another way to say rows
    // Deleting the same two rows at row 1 brings both values back to their first places.
    row_column_menu('d', 2);
    EXPECT_DOUBLE_EQ(value_of("A1"), 5.0);
    EXPECT_DOUBLE_EQ(value_of("A4"), 6.0);

    cursor_col = 0;
    vterm_push_key('j'); // columns
    row_column_menu('i', 1);
    EXPECT_DOUBLE_EQ(value_of("B1"), 5.0);
    vterm_push_key('c');
    row_column_menu('d', 1);
    EXPECT_DOUBLE_EQ(value_of("A1"), 5.0);
}

// Appending with count 2 copies row 0 into rows 1 and 2; row 3 stays empty.
TEST_F(Menus, AppendDuplicatesCountTimes) {
    let("let A0 = 7");
    vterm_push_key('r');
    row_column_menu('a', 2);
    EXPECT_DOUBLE_EQ(value_of("A1"), 7.0);
    EXPECT_DOUBLE_EQ(value_of("A2"), 7.0);
    EXPECT_TRUE(empty_at("A3"));
}

TEST_F(Menus, PullBringsDeletedRowsBack) {
    let("let A1 = 5");
    let("let A2 = 9");
    cursor_row = 1;
    vterm_push_key('r');
    // Deleting row 1 moves A2's 9 up to A1. The pull below puts the deleted row back at row 1 and
    // pushes the 9 down to A2 again.
    row_column_menu('d', 1);
    EXPECT_DOUBLE_EQ(value_of("A1"), 9.0);
    vterm_push_key('r');
    row_column_menu('p', 1);
    EXPECT_DOUBLE_EQ(value_of("A1"), 5.0);
    EXPECT_DOUBLE_EQ(value_of("A2"), 9.0);
    // Merge writes the pulled cells over what stands there.
    cursor_row = 2;
    // With merge at row 2, nothing is inserted: the pulled 5 is written over the 9 in A2.
    vterm_push_key('m');
    row_column_menu('p', 1);
    EXPECT_DOUBLE_EQ(value_of("A2"), 5.0);
}

TEST_F(Menus, ValuesDropFormulasOfRowsOrColumns) {
    let("let A0 = 2");
    let("let B0 = A0*3");
    let("let B1 = A0*4");
    let("let C1 = A0*5");
    // Formulas are evaluated first, so B0 already holds 6 (2*3) when the row command freezes it to
    // its value.
    recalc_all();
    vterm_push_key('r');
    row_column_menu('v', 1);
    EXPECT_EQ(cell_named("B0")->expression, nullptr);
    EXPECT_DOUBLE_EQ(value_of("B0"), 6.0);
    EXPECT_NE(cell_named("B1")->expression, nullptr);
    EXPECT_NE(sheet_modified, 0);

    cursor_col = 2;
    vterm_push_key('c');
    // The column command at column 2 freezes C1 only. B1, outside both the row and the column,
    // keeps its formula.
    row_column_menu('v', 1);
    EXPECT_EQ(cell_named("C1")->expression, nullptr);
    EXPECT_NE(cell_named("B1")->expression, nullptr);
}

TEST_F(Menus, ZapHidesAndShowOffersTheHiddenRun) {
    cursor_row = 3;
    vterm_push_key('r');
    // Zapping two rows from row 3 hides rows 3 and 4. The show command then offers that hidden run
    // as "show 3:4", with the cursor at its end (8).
    row_column_menu('z', 2);
    EXPECT_TRUE(row_hidden[3] && row_hidden[4]);
    EXPECT_FALSE(row_hidden[5]);
    start_edit_mode();
    vterm_push_key('r');
    row_column_menu('s', 1);
    EXPECT_STREQ(input_line, "show 3:4");
    EXPECT_EQ(edit_pos, 8);
    EXPECT_EQ(editor_mode_char(), 'i');

    // The show prompt is closed before the column zap, and 'k' selects columns.
    edit_pos = -1;
    cursor_col = 2;
    vterm_push_key('k');
    row_column_menu('z', 1);
    EXPECT_TRUE(column_hidden[2]);
}

// ---- ctrl-E -------------------------------------------------------------------------------

TEST_F(Menus, EndOfBlockAlongARow) {
    // Row 0 holds A0 and B0, a gap at C0, then D0. l from A0 stops at B0, the end of its block.
    // ctrl-F from there jumps to D0, the start of the next block. h goes back to B0.
    let("let A0 = 1");
    let("let B0 = 2");
    let("let D0 = 4");
    vterm_push_key('l');
    end_of_block();
    EXPECT_EQ(cursor_col, 1) << "end of the block";
    vterm_push_key(ctrl('F'));
    end_of_block();
    EXPECT_EQ(cursor_col, 3) << "start of the next block";
    vterm_push_key('h');
    end_of_block();
    EXPECT_EQ(cursor_col, 1) << "back to the end of the first block";
    // Space moves from B0 to D0. Tab then finds nothing to the right and stops at the last column.
    vterm_push_key(' ');
    end_of_block();
    vterm_push_key(ctrl('I'));
    end_of_block();
    EXPECT_EQ(cursor_col, table_cols - 1) << "no further block: the table edge";
    EXPECT_EQ(cursor_row, 0);
}

TEST_F(Menus, EndOfBlockDownAndUp) {
    // Column C holds rows 2 to 4. j from the empty C0 lands on C2. ctrl-N runs to C4, since the
    // label also fills its cell. k returns to C2, and ctrl-P finds nothing above and stops at row
    // 0.
    let("let C2 = 1");
    let("let C3 = 1");
    let("label C4 = \"x\"");
    cursor_col = 2;
    vterm_push_key('j');
    end_of_block();
    EXPECT_EQ(cursor_row, 2);
    vterm_push_key(ctrl('N'));
    end_of_block();
    EXPECT_EQ(cursor_row, 4) << "labels fill a cell too";
    vterm_push_key('k');
    end_of_block();
    EXPECT_EQ(cursor_row, 2);
    vterm_push_key(ctrl('P'));
    end_of_block();
    EXPECT_EQ(cursor_row, 0);
    EXPECT_EQ(cursor_col, 2);
}

// 'x' is refused with a message; ESC leaves the cursor at A0.
TEST_F(Menus, EndOfBlockRefusals) {
    vterm_push_key('x');
    end_of_block();
    EXPECT_STREQ(last_message(), "Invalid ^E command");
    vterm_push_key(27);
    end_of_block();
    EXPECT_EQ(cursor_row, 0);
    EXPECT_EQ(cursor_col, 0);
}

// ---- x and c ------------------------------------------------------------------------------

TEST_F(Menus, ClearCellsAlongTheRowOrDownTheColumn) {
    for (const char *line :
         {"let B5 = 1", "let C5 = 2", "let D5 = 3", "let E5 = 4", "let B6 = 5", "let B7 = 6"})
        let(line);
    cursor_row = 5;
    cursor_col = 1;
    // The direction of clearing follows calc_order. By rows it clears rightwards from B5, so count
    // 3 takes B5 to D5 and keeps E5. By columns it clears downwards, so count 1 takes only B6.
    calc_order = BY_ROWS;
    clear_cells(3);
    EXPECT_TRUE(empty_at("B5") && empty_at("C5") && empty_at("D5"));
    EXPECT_DOUBLE_EQ(value_of("E5"), 4.0);
    EXPECT_GT(sheet_modified, 0);

    calc_order = BY_COLUMNS;
    cursor_row = 6;
    clear_cells(1);
    EXPECT_TRUE(empty_at("B6"));
    EXPECT_DOUBLE_EQ(value_of("B7"), 6.0);
}

// At the last column, a count of 5 stops at the table edge. The edge cell is removed outright, not
// just emptied.
TEST_F(Menus, ClearCellsStopsAtTheTableEdge) {
    cursor_col = table_cols - 1;
    cell_at(0, cursor_col)->flags |= HAS_VALUE;
    clear_cells(5);
    EXPECT_EQ(cell_if_any(0, table_cols - 1), nullptr);
}

TEST_F(Menus, LockedCellsAreNotCleared) {
    for (const char *line : {"let B5 = 1", "let C5 = 2", "let D5 = 3"})
        let(line);
    let("lock B5");
    cursor_row = 5;
    cursor_col = 1;
    // With the cursor cell B5 locked, nothing in the count is cleared and the message names B5.
    // Once B5 is unlocked and C5 locked, B5 and D5 are cleared around the kept C5.
    clear_cells(3);
    EXPECT_DOUBLE_EQ(value_of("B5"), 1.0);
    EXPECT_DOUBLE_EQ(value_of("C5"), 2.0) << "a locked cursor cell protects the count";
    EXPECT_DOUBLE_EQ(value_of("D5"), 3.0);
    EXPECT_STREQ(last_message(), "Cell B5 is locked");

    let("unlock B5");
    let("lock C5");
    clear_cells(3);
    EXPECT_TRUE(empty_at("B5"));
    EXPECT_DOUBLE_EQ(value_of("C5"), 2.0) << "a locked cell in the count keeps its content";
    EXPECT_TRUE(empty_at("D5"));
}

TEST_F(Menus, CopyFromMarkShiftsReferences) {
    let("let A1 = 5");
    let("let B1 = 6");
    let("let C1 = 7");
    let("let A0 = A1*2");
    mark_row = mark_col = 0;
    cursor_col = 1;
    // The marked A0 = A1*2 is copied into B0 and C0 with its reference shifted. B0 becomes B1*2 =
    // 12 and C0 becomes C1*2 = 14. D0 is untouched because the count is 2.
    copy_from_mark(2);
    recalc_all();
    EXPECT_DOUBLE_EQ(value_of("B0"), 12.0);
    EXPECT_DOUBLE_EQ(value_of("C0"), 14.0);
    EXPECT_TRUE(empty_at("D0"));
    EXPECT_GT(sheet_modified, 0);
}

TEST_F(Menus, CopyFromMarkSkipsLockedCells) {
    let("let A0 = 4");
    let("let C0 = 9");
    let("lock C0");
    cursor_col = 1;
    // The copy runs from B0 through D0. The locked C0 keeps its 9 and its lock, and D0 still
    // receives 4.
    copy_from_mark(3);
    EXPECT_DOUBLE_EQ(value_of("B0"), 4.0);
    EXPECT_DOUBLE_EQ(value_of("C0"), 9.0);
    EXPECT_TRUE(cell_named("C0")->flags & LOCKED);
    EXPECT_DOUBLE_EQ(value_of("D0"), 4.0);
    EXPECT_STREQ(last_message(), "Cell C0 is locked");
}

TEST_F(Menus, CopyFromAnEmptyMarkDoesNothing) {
    let("let B0 = 3");
    // sheet_modified is cleared after the setup line, so a zero afterwards shows that copying from
    // the empty J9 marked nothing.
    sheet_modified = 0;
    mark_row = 9;
    mark_col = 9;
    cursor_col = 1;
    copy_from_mark(1);
    EXPECT_DOUBLE_EQ(value_of("B0"), 3.0);
    EXPECT_EQ(sheet_modified, 0);
}

TEST_F(Menus, CopyOverTheMarkKeepsTheMarkedCell) {
    let("let B0 = 3");
    mark_col = 1;
    cursor_col = 0;
    // Count 3 from A0 covers A0 to C0, including the marked B0 itself, which keeps its 3 while C0
    // also gets 3.
    copy_from_mark(3);
    EXPECT_DOUBLE_EQ(value_of("A0"), 3.0);
    EXPECT_DOUBLE_EQ(value_of("B0"), 3.0);
    EXPECT_DOUBLE_EQ(value_of("C0"), 3.0);
}

// ---- ! ------------------------------------------------------------------------------------

class ShellEscape : public Menus {
  protected:
    // The directory holds the shell script, its args record and the typed input.
    scratch_dir dir;
    // A stand-in shell that writes down the arguments it was given, then runs them.
    std::string shell = dir / "sh", args = dir / "args";
    // Held in an optional so SHELL can be set in SetUp once the script exists, and dropped in
    // TearDown before the base fixture's TearDown runs.
    std::optional<env_var> shell_var;

    void SetUp() override {
        Menus::SetUp();
        // The script appends its argument count and arguments to args. With no arguments it exits
        // at once instead of waiting like an interactive shell.
        spit(shell, "#!/bin/sh\necho \"$# $*\" >> " + args +
                        "\n[ $# -gt 0 ] && exec /bin/sh \"$@\"\nexit 0\n");
        // The script must be executable for SHELL to run it.
        chmod(shell.c_str(), 0755);
        shell_var.emplace("SHELL", shell.c_str());
    }
    void TearDown() override {
        shell_var.reset();
        // stdin was pointed at the input file by escape(), so it is reopened on /dev/null for the
        // tests that follow.
        freopen("/dev/null", "r", stdin);
        Menus::TearDown();
    }

    // Types the line at the "! " prompt and RETURN afterwards; gives what was written.
    std::string escape(const std::string &typed) {
        std::string input = dir / "input";
        spit(input, typed);
        // The line at the "! " prompt is read from stdin, not from the key queue, so stdin is
        // redirected to the file just written.
        EXPECT_NE(freopen(input.c_str(), "r", stdin), nullptr);
        // The key queue supplies only the RETURN for the "Press RETURN to continue" pause.
        vterm_push_key('\r');
        testing::internal::CaptureStdout();
        shell_escape();
        return testing::internal::GetCapturedStdout();
    }
    std::string read_args() { return slurp(args); }
};

TEST_F(ShellEscape, RunsTheCommandAndBangRepeatsIt) {
    std::string out = escape("echo hello\n");
    // The shell receives two arguments, -c and the command. The captured output is the "! " prompt
    // followed by what the command printed.
    EXPECT_EQ(read_args(), "2 -c echo hello\n");
    EXPECT_STREQ(last_shell_command, "echo hello");
    EXPECT_EQ(out, "! hello\nPress RETURN to continue ");
    EXPECT_EQ(vterm_keys_left(), 0) << "the RETURN was read";

    // A lone "!" reruns the saved command, so the args record gains a second identical line.
    out = escape("!\n");
    EXPECT_EQ(read_args(), "2 -c echo hello\n2 -c echo hello\n");
    EXPECT_STREQ(last_shell_command, "echo hello");
}

TEST_F(ShellEscape, EmptyLineStartsAnInteractiveShell) {
    sheet_modified = 1;
    std::string out = escape("\n");
    // An empty line starts the shell with no arguments, recorded as "0 ". Because the sheet is
    // marked modified, a warning is printed first.
    EXPECT_EQ(read_args(), "0 \n");
    EXPECT_EQ(out, "! [No write since last change]\nPress RETURN to continue ");
}

TEST_F(ShellEscape, EndOfInputRunsNothing) {
    // At end of input the shell is never started, so nothing is recorded.
    escape("");
    EXPECT_EQ(read_args(), "");
}

TEST_F(ShellEscape, LastCharacterIsKeptWithoutANewline) {
    // The final 'c' survives even though the input ends without a newline.
    escape("echo abc");
    EXPECT_EQ(read_args(), "2 -c echo abc\n");
}

} // namespace
