// The screen update: frame, cells, labels, highlights, scrolling and the top line, read back
// from the in-memory terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "eval/eval.h"
#include "model/alloc.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "sheet_screen.h"
#include "ui/screen.h"
#include "ui/startup.h"
#include "ui/term.h"

namespace {

cell *number_at(const char *name, double value) {
    cell *c = cell_named(name);
    c->value = value;
    c->flags |= HAS_VALUE | CHANGED;
    return c;
}

cell *label_at(const char *name, const char *text, int align_flags = 0) {
    cell *c = cell_named(name);
    c->label = velaxstrdup(text);
    c->flags |= CHANGED | align_flags;
    return c;
}

// Standout of the cell area of a screen line (right of the row numbers, which are 3 or 4
// wide depending on how far the table has grown).
std::string cells_mask(int line) {
    std::string mask = vterm_standout_mask(line);
    return mask.size() > 4 ? mask.substr(4) : "";
}

std::string standout_run(int from, int length) {
    return std::string(from, ' ') + std::string(length, '#');
}

// The cursor and its marker go where they cover no cell a test looks at.
void cursor_away() {
    cursor_row = 12;
    cursor_col = 0;
}

TEST(Screen, EmptySheetFrameCursorAndSummary) {
    fresh_screen();
    update_screen(false);
    EXPECT_EQ(screen_line(0), "A0 (10 2 0) []");
    std::string heading = "    ";
    for (char c = 'A'; c <= 'G'; c++)
        heading += std::string(5, ' ') + c + "    ";
    heading.erase(heading.find_last_not_of(' ') + 1);
    // Seven columns of width 10 fit in 80 (4 + 70 = 74); an eighth would end at 84.
    EXPECT_EQ(screen_line(2), heading);
    EXPECT_EQ(vterm_standout_mask(2), std::string(74, '#'));
    EXPECT_EQ(shown_cols, 7);
    EXPECT_EQ(shown_rows, 22);
    EXPECT_EQ(screen_line(3), "0             <");
    EXPECT_EQ(vterm_standout_mask(3), "###" + standout_run(1, 10));
    EXPECT_EQ(screen_line(24), "21");
}

TEST(Screen, WelcomeShownOnceThenSummary) {
    fresh_screen();
    snprintf(welcome_message, sizeof welcome_message, "vela 6.21:  Type '?' for help.");
    update_screen(false);
    EXPECT_EQ(screen_line(0), "vela 6.21:  Type '?' for help.");
    update_screen(false);
    EXPECT_EQ(screen_line(0), "A0 (10 2 0) []");
}

TEST(Screen, NumbersRightAlignedStarsAndErrors) {
    fresh_screen();
    number_at("B0", 3.5);
    number_at("C0", 12345678901.0);
    cell *e = cell_named("D0");
    e->error_kind = ERROR;
    cell *i = cell_named("E0");
    i->error_kind = INVALID;
    column_width[5] = 3;
    cell_named("F0")->error_kind = ERROR;
    cursor_away();
    full_redraw++;
    update_screen(false);
    std::string line = screen_line(3);
    EXPECT_EQ(line.substr(14, 10), "      3.50");
    EXPECT_EQ(line.substr(24, 10), "**********");
    EXPECT_EQ(line.substr(34, 10), "     ERROR");
    EXPECT_EQ(line.substr(44, 10), "   INVALID");
    EXPECT_EQ(line.substr(54, 3), "ERR");
}

TEST(Screen, OwnPictureFormatIsUsed) {
    fresh_screen();
    cell *c = number_at("B0", 1234.5);
    set_cell_format(c, velaxstrdup("#,##0.0"));
    cursor_away();
    full_redraw++;
    update_screen(false);
    EXPECT_EQ(screen_line(3).substr(14, 10), "   1,234.5");
    cursor_row = 0;
    cursor_col = 1;
    update_screen(false);
    EXPECT_EQ(screen_line(0), "B0 (#,##0.0) [1234.5]");
}

TEST(Screen, LabelOverflowsIntoEmptyNeighboursOnly) {
    fresh_screen();
    const char *text = "abcdefghijklmnopqrstuvwxy"; // 25 characters
    label_at("B1", text, FLUSH_LEFT);
    label_at("B2", text, FLUSH_LEFT);
    number_at("C2", 7);
    cursor_away();
    full_redraw++;
    update_screen(false);
    EXPECT_EQ(screen_line(4).substr(14), text);
    EXPECT_EQ(screen_line(5).substr(14, 10), "abcdefghij");
    EXPECT_EQ(screen_line(5).substr(24, 10), "      7.00");
    // Nothing is created by looking at the neighbours.
    EXPECT_EQ(cell_if_any(1, 2), nullptr);
    EXPECT_EQ(cell_if_any(1, 3), nullptr);
}

TEST(Screen, LabelOverflowStopsAtTheWindowEdge) {
    fresh_screen();
    label_at("G0", "a label far longer than the last column", FLUSH_LEFT);
    cursor_away();
    full_redraw++;
    update_screen(false);
    EXPECT_EQ(screen_line(3).substr(64), "a label fa");
}

TEST(Screen, LabelAlignmentAndFillPatterns) {
    struct {
        const char *text;
        int flags;
        const char *shown;
    } cases[] = {
        {"abc", FLUSH_LEFT, "abc       "},  {"abc", 0, "       abc"},
        {"abc", CENTRED, "   abc    "},     {"\\-", 0, "----------"},
        {"\\ab", FLUSH_LEFT, "ababababab"}, {"\\", 0, "         \\"},
    };
    for (auto &k : cases) {
        fresh_screen();
        label_at("B0", k.text, k.flags);
        cursor_away();
        full_redraw++;
        update_screen(false);
        std::string line = screen_line(3) + std::string(30, ' ');
        EXPECT_EQ(line.substr(14, 10), k.shown) << k.text;
    }
}

TEST(Screen, NonAsciiLabelsAreMeasuredInCharacters) {
    fresh_screen();
    const char *text = "\xc3\xa9t\xc3\xa9 \xc3\xa0 l'\xc3\xa9"
                       "cole";  // 13 characters in 17 bytes
    label_at("B0", "\xc3\xbc"); // one character, two bytes
    label_at("B1", text, FLUSH_LEFT);
    label_at("G2", text, FLUSH_LEFT);
    cursor_away();
    full_redraw++;
    update_screen(false);
    EXPECT_EQ(screen_line(3).substr(14), std::string(9, ' ') + "\xc3\xbc");
    EXPECT_EQ(screen_line(4).substr(14), text);
    // Cut at the window's edge after ten characters, never inside one.
    EXPECT_EQ(screen_line(5).substr(64), "\xc3\xa9t\xc3\xa9 \xc3\xa0 l'\xc3\xa9"
                                         "c");
}

// Labels are measured in terminal columns: an ideograph or an emoji takes two, a combining
// mark none. A cut never splits a character, and one that would cross the field's edge shows
// as a blank, so the number in the next column stays in place. A byte that is not UTF-8 shows
// as "?" in one column.
TEST(Screen, LabelsAreMeasuredInColumns) {
    fresh_screen();
    const std::string han = "\xe6\xbc\xa2", kanji = han + "\xe5\xad\x97"; // 漢字
    label_at("A0", (kanji + kanji + kanji).c_str(), FLUSH_LEFT);
    label_at("A1", ("a" + kanji + kanji + han).c_str(), FLUSH_LEFT);
    label_at("A2", kanji.c_str(), CENTRED);
    label_at("A3", "\xf0\x9f\x98\x80 emoji label", FLUSH_LEFT);
    label_at("A4", "ab\xff-");
    label_at("A5", "Cafe\xcc\x81");
    label_at("A6", ("\\" + han + "x").c_str());
    for (const char *name : {"B0", "B1", "B2", "B4", "B5", "B6"})
        number_at(name, 7);
    cursor_away();
    full_redraw++;
    update_screen(false);
    const std::string seven = "      7.00", hx = han + "x";
    const std::string lines[] = {
        "0   " + kanji + kanji + han + seven,
        "1   a" + kanji + kanji + " " + seven,
        "2      " + kanji + "   " + seven,
        "3   \xf0\x9f\x98\x80 emoji label",
        "4" + std::string(9, ' ') + "ab?-" + seven,
        "5" + std::string(9, ' ') + "Cafe\xcc\x81" + seven,
        "6   " + hx + hx + hx + " " + seven,
    };
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(screen_line(3 + i), lines[i]) << i;
    // The top line shows the label the same way.
    cursor_row = 4;
    update_screen(false);
    EXPECT_NE(screen_line(0).find("\"ab?-\""), std::string::npos) << screen_line(0);
}

// Control characters in a label are shown, never obeyed: a carriage return or backspaces
// written raw would move the terminal's cursor and draw the rest of the label over the number
// beside it. Their stand-ins take the columns they show in, so the number stays in its place.
TEST(Screen, ControlCharactersShowAsStandIns) {
    fresh_screen();
    label_at("A0", "Total\r", FLUSH_LEFT);
    label_at("A1", "a\tb\x1b[2J", FLUSH_LEFT);
    label_at("A2", "x\x7fy\xc2\x9bz", FLUSH_LEFT);
    label_at("A3", "\\\b");
    for (const char *name : {"B0", "B1", "B2", "B3"})
        number_at(name, 350);
    cursor_away();
    full_redraw++;
    update_screen(false);
    const std::string number = "    350.00";
    EXPECT_EQ(screen_line(3), "0   Total^M   " + number);
    EXPECT_EQ(screen_line(4), "1   a^Ib^[[2J " + number);
    EXPECT_EQ(screen_line(5), "2   x^?y\xef\xbf\xbdz    " + number);
    EXPECT_EQ(screen_line(6), "3   ^H^H^H^H^H" + number);
    for (int line = 0; line < 25; line++)
        for (char ch : screen_line(line))
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << line;
    // The top line and the command line show them too, and the cursor counts their columns.
    cursor_row = 1;
    update_screen(false);
    EXPECT_EQ(screen_line(0), "A1 (10 2 0) <\"a^Ib^[[2J\"");
    snprintf(input_line, INPUT_LINE_SIZE, "label A0 = \"\r\x1b");
    edit_pos = static_cast<int>(strlen(input_line));
    update_screen(false);
    EXPECT_EQ(screen_line(0).substr(3), "label A0 = \"^M^[");
    int row, col;
    term_get_cursor(row, col);
    EXPECT_EQ(col, 3 + 12 + 4);
    edit_pos = -1;
}

// The top line is cut at the screen's next-to-last column like any text: a wide character that
// would cross it is left out. A repeated pattern of marks alone, which takes no room, fills its
// column with blanks.
TEST(Screen, TopLineAndPatternsOfNoWidth) {
    fresh_screen();
    std::string han = "\xe6\xbc\xa2", long_label, shown;
    for (int i = 0; i < 40; i++)
        long_label += han;
    for (int i = 0; i < 32; i++)
        shown += han;
    label_at("A0", long_label.c_str(), FLUSH_LEFT);
    label_at("A1", "\\\xcc\x81");
    number_at("B1", 7);
    full_redraw++;
    update_screen(false);
    // "A0 (10 2 0) <\"" takes 14 columns; 32 ideographs fill 64 of the 65 left.
    EXPECT_EQ(screen_line(0), "A0 (10 2 0) <\"" + shown);
    EXPECT_EQ(screen_line(4), "1" + std::string(19, ' ') + "7.00");
}

// The "<" marker that would cover half of a wide character leaves a blank in its place; the
// character comes back once the cursor moves on.
TEST(Screen, MarkerOverAWideCharacter) {
    fresh_screen();
    const std::string text = "abcdefghi\xe6\xbc\xa2xyz"; // 漢 takes the 10th and 11th columns
    label_at("A0", text.c_str(), FLUSH_LEFT);
    full_redraw++;
    update_screen(false);
    EXPECT_EQ(screen_line(3), "0   abcdefghi <xyz");
    EXPECT_EQ(cells_mask(3), std::string(10, '#'));
    cursor_row = 5;
    update_screen(false);
    EXPECT_EQ(screen_line(3), "0   " + text);
}

// A string formula whose text gets shorter takes back what it spilled over its empty
// neighbours, even when only that cell is drawn again; a number next to it stays.
TEST(Screen, ShrinkingStringFormulaLeavesNothingBehind) {
    fresh_screen();
    cursor_away();
    run_line("let B6 = 1e20");
    run_line("leftstring A0 = @fmt(\"%f\",B6)");
    run_line("let D0 = 7");
    type_keys(":");
    EXPECT_EQ(screen_line(3), "0   100000000000000000000.000000        7.00");
    run_line("let B6 = 1");
    type_keys(":");
    EXPECT_EQ(screen_line(3), "0   1.000000                            7.00");
}

// A number typed into a cell that a label spilled over cuts the label there at once, though
// only the new number is drawn again.
TEST(Screen, NumberUnderASpilledLabelCutsIt) {
    struct {
        const char *label, *number, *shown;
    } cases[] = {
        {"leftstring A0 = \"abcdefghijklmnopqrstuvwxy\"", "let B0 = 42",
         "0   abcdefghij     42.00"},
        {"rightstring A0 = \"abcdefghijklmnopqrstuvwxy\"", "let C0 = 42",
         "0   abcdefghijklmnopqrst     42.00"},
        {"leftstring A0 = \"abcdefghijklmnopqrstuvwxy\"", "let D0 = 42",
         "0   abcdefghijklmnopqrstuvwxy          42.00"},
    };
    for (auto &k : cases) {
        fresh_screen();
        cursor_away();
        run_line(k.label);
        type_keys(":");
        run_line(k.number);
        type_keys(":");
        EXPECT_EQ(screen_line(3), k.shown) << k.number;
    }
}

TEST(Screen, LabelOverANumberLeavesTheNumberVisible) {
    fresh_screen();
    cell *c = number_at("B0", 42);
    c->label = velaxstrdup("x");
    c->flags |= FLUSH_LEFT;
    cursor_away();
    full_redraw++;
    update_screen(false);
    EXPECT_EQ(screen_line(3).substr(14, 10), "x    42.00");
}

TEST(Screen, SummaryOfLabelValueAndLock) {
    fresh_screen();
    cell *c = number_at("A0", 5);
    c->label = velaxstrdup("hi");
    c->flags |= CENTRED | LOCKED;
    update_screen(false);
    EXPECT_EQ(screen_line(0), "A0 (10 2 0) |\"hi\" [5] locked");
    c->flags &= ~(CENTRED | LOCKED);
    c->flags |= FLUSH_LEFT;
    update_screen(false);
    EXPECT_EQ(screen_line(0), "A0 (10 2 0) <\"hi\" [5]");
}

TEST(Screen, FourWideRowNumbersForLargeTables) {
    fresh_screen();
    ASSERT_TRUE(grow_table(growth::rows, 1000, 0));
    full_redraw++;
    update_screen(false);
    EXPECT_EQ(vterm_standout_mask(4).substr(0, 4), "####");
    EXPECT_EQ(screen_line(4).substr(0, 1), "1");
}

TEST(Screen, ScrollByOneAtTheEdgeAndCentreOnAJump) {
    fresh_screen();
    update_screen(false);
    cursor_col = 7; // H, just right of the window
    update_screen(false);
    EXPECT_EQ(first_shown_col, 1);
    cursor_col = 19; // T: far away, so the window centres on it
    update_screen(false);
    EXPECT_EQ(first_shown_col, 16);
    cursor_col = 15; // one left of the window
    update_screen(false);
    EXPECT_EQ(first_shown_col, 15);

    cursor_row = 22; // one below the 22 shown rows
    update_screen(false);
    EXPECT_EQ(first_shown_row, 1);
    ASSERT_TRUE(grow_table(growth::rows, 101, 0)); // as motion grows the table before moving there
    cursor_row = 100;
    update_screen(false);
    EXPECT_EQ(first_shown_row, 90); // ten shown rows above the cursor
    EXPECT_EQ(screen_line(13).substr(0, 3), "100");
}

TEST(Screen, ColumnWiderThanTheScreenStillShows) {
    fresh_screen();
    column_width[1] = 120;
    number_at("B0", 5);
    cursor_col = 1;
    update_screen(false); // must not search forever for a window that fits
    EXPECT_EQ(first_shown_col, 1);
    EXPECT_EQ(shown_cols, 1);
    EXPECT_EQ(screen_line(0), "B0 (120 2 0) [5]");
    EXPECT_EQ(vterm_standout_mask(3).size(), 79u); // the highlight stops before the last column
    cursor_col = 2;
    update_screen(false);
    EXPECT_EQ(first_shown_col, 2);
    column_width[1] = 10;
}

TEST(Screen, HiddenRowsAndColumnsTakeNoSpace) {
    fresh_screen();
    column_hidden[1] = 1;
    row_hidden[1] = 1;
    number_at("C2", 1);
    full_redraw++;
    update_screen(false);
    EXPECT_EQ(screen_line(2).substr(0, 20), "         A         C");
    EXPECT_EQ(screen_line(4).substr(0, 1), "2");
    EXPECT_EQ(screen_line(4).substr(14, 10), "      1.00");
    // The cursor is moved off a hidden column by the update.
    cursor_col = 1;
    update_screen(false);
    EXPECT_EQ(cursor_col, 2);
}

TEST(Screen, ConstantsHighlightedForOneUpdate) {
    fresh_screen();
    number_at("B0", 1);
    cursor_row = 2;
    update_screen(false);
    show_value_cells = true;
    full_redraw++;
    update_screen(false);
    EXPECT_EQ(cells_mask(3), standout_run(10, 10));
    show_value_cells = false;
    update_screen(false);
    EXPECT_EQ(cells_mask(3), "");
    EXPECT_EQ(screen_line(3).substr(14, 10), "      1.00");
}

TEST(Screen, RangeBeingPointedAtIsHighlighted) {
    fresh_screen();
    range_selecting = true;
    range_anchor_row = 0;
    range_anchor_col = 0;
    cursor_row = 1;
    cursor_col = 1;
    update_screen(false);
    EXPECT_STREQ(last_message(), "Default range:  A0:B1");
    EXPECT_EQ(cells_mask(3), standout_run(0, 20));
    EXPECT_EQ(cells_mask(4), standout_run(0, 20));
    EXPECT_EQ(cells_mask(5), "");
    range_selecting = false;
    update_screen(false);
    EXPECT_EQ(cells_mask(3), "");
    EXPECT_EQ(cells_mask(4), standout_run(10, 10));
}

TEST(Screen, CursorHighlightAndMarkerMoveWithoutFullRedraw) {
    fresh_screen();
    label_at("B0", "ab", FLUSH_LEFT);
    full_redraw++;
    update_screen(false);
    cursor_col = 1;
    update_screen(false);
    EXPECT_EQ(screen_line(3), "0             ab        <");
    EXPECT_EQ(cells_mask(3), standout_run(10, 10));
    // Turning the highlight off takes it away where it was drawn (as the toggle does).
    cellcur = 0;
    remove_cursor_highlight();
    cursor_col = 2;
    update_screen(false);
    EXPECT_EQ(cells_mask(3), "");
    EXPECT_EQ(screen_line(3), "0             ab                  <");
}

// A terminal gives back only part of a character of several bytes, so the highlight and the
// marker cannot be taken off such text by writing back what it shows: the sheet is drawn again.
TEST(Screen, NonAsciiUnderTheMarkerRedrawsTheSheet) {
    struct {
        const char *label;
        bool redrawn;
    } cases[] = {
        {"\xc3\xa9t\xc3\xa9", false},         // under the cell cursor: restyled in place
        {"abcdefghij\xc3\xa9\xc3\xa9", true}, // under the marker: only a redraw restores it
        {"abcdefghij", false},                // plain text is patched in place
    };
    for (auto &k : cases) {
        fresh_screen();
        label_at("A0", k.label, FLUSH_LEFT);
        full_redraw++;
        update_screen(false);
        // A stray character that only a full redraw wipes out.
        term_move(20, 30);
        term_addch('X');
        cursor_col = 2;
        update_screen(false);
        EXPECT_EQ(screen_line(20).find('X') == std::string::npos, k.redrawn) << k.label;
        // Either way the highlight has left A0's text.
        EXPECT_EQ(vterm_standout_mask(3).substr(4, 10).find('#'), std::string::npos) << k.label;
    }
}

TEST(Screen, CommandLineWithModeCharacter) {
    fresh_screen();
    snprintf(input_line, INPUT_LINE_SIZE, "let A0 = ");
    edit_pos = 9;
    start_insert_mode();
    update_screen(false);
    EXPECT_EQ(screen_line(0), "i> let A0 =");
    int row, col;
    term_get_cursor(row, col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 12);
    // The terminal cursor follows characters, not bytes, of typed UTF-8 text.
    snprintf(input_line, INPUT_LINE_SIZE, "label A0 = \"\xc3\xbc");
    edit_pos = static_cast<int>(strlen(input_line));
    update_screen(false);
    term_get_cursor(row, col);
    EXPECT_EQ(col, 3 + 13);
    // and takes two columns for a wide character.
    snprintf(input_line, INPUT_LINE_SIZE, "label A0 = \"\xe6\xbc\xa2\xe5\xad\x97!");
    edit_pos = static_cast<int>(strlen(input_line)) - 1;
    update_screen(false);
    term_get_cursor(row, col);
    EXPECT_EQ(col, 3 + 12 + 4);
    edit_pos = -1;
    toprow = 0;
    update_screen(false);
    EXPECT_EQ(screen_line(0), "");
}

} // namespace

// The row numbers keep four columns while those shown have four digits or fewer; longer
// ones widen the field to the longest, and the cells start right after it.
TEST(Screen, RowNumberFieldWidensForLongRowNumbers) {
    fresh_screen();
    number_at("A500000", 7);
    number_at("B9999", 8);
    struct {
        int row;
        int left;
        const char *line;
    } cases[] = {
        {500000, 6, "500000      7.00<"},
        // Rows to 10009 are in the window: five columns, then A, then B.
        {9999, 5, "9999                 8.00<"},
        {5, 4, "5             <"},
    };
    for (auto &c : cases) {
        cursor_row = c.row;
        cursor_col = c.row == 9999 ? 1 : 0;
        full_redraw++;
        update_screen(0);
        int line = 3;
        while (line < 25 && screen_line(line).rfind(std::to_string(c.row), 0) != 0)
            line++;
        ASSERT_LT(line, 25) << c.row;
        EXPECT_EQ(screen_line(line), c.line) << c.row;
        std::string heading = std::string(c.left, ' ') + std::string(5, ' ') + "A";
        EXPECT_EQ(screen_line(2).substr(0, heading.size()), heading) << c.row;
        EXPECT_EQ(shown_cols, 7) << c.row;
    }
}
