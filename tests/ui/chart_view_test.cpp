// The chart on the virtual terminal: the characters each kind leaves at known places for a
// small known series, the view under the sheet that follows edits (and nothing else), its
// keys, resizes, colours, and ASCII where the terminal has no UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "model/cell_table.h"
#include "model/chart_state.h"
#include "sheet_screen.h"
#include "ui/chart_view.h"
#include "ui/term.h"

namespace {

class ChartView : public ::testing::Test {
  protected:
    void SetUp() override { fresh_screen(14, 40); }
    void TearDown() override {
        vterm_clear_keys();
        vterm_set_size(25, 80);
    }
    static void column_a(std::initializer_list<double> values) {
        int r = 0;
        for (double v : values)
            run_line("let A" + std::to_string(r++) + " = " + std::to_string(v));
    }
    // Runs a command line typed on the sheet and lets the screen update.
    static void command(const std::string &line) { type_keys("\r" + line + "\r"); }
    // The character at a place of the screen.
    static int at(int row, int col) { return term_char_at(row, col, nullptr); }
    static void dump() {
        for (int r = 0; r < 14; r++)
            printf("%2d|%s\n", r, vterm_line(r).c_str());
    }
};

constexpr int BLANK = ' ';

TEST_F(ChartView, EachKindLeavesItsCharactersAtKnownPlaces) {
    struct place {
        int row, col, ch;
    };
    struct kind_case {
        const char *line;
        std::initializer_list<double> values;
        std::vector<place> places;
    } cases[] = {
        // 0 1 2 3 rising from the lower left corner (dots 7 and 8 of the braille cell) to the
        // upper right (dots 1 and 4); nothing above the line on the left.
        {"chart A0:A3",
         {0, 1, 2, 3},
         {{2, 0, 'A'},
          {4, 0, '3'},
          {4, 4, 0x2524},
          {11, 0, '0'},
          {12, 4, 0x2514},
          {11, 5, 0x28C0},
          {4, 38, 0x2809},
          {4, 5, BLANK},
          {7, 10, BLANK},
          {13, 5, '0'},
          {13, 38, '3'}}},
        // A bar a row: 1 fills two rows, 2.25 four and a half (a lower half block on top).
        {"chart A0:A3 bar",
         {1, 2.25, 3, 4},
         {{10, 5, 0x2588},
          {9, 5, BLANK},
          {7, 13, 0x2584},
          {6, 13, BLANK},
          {4, 29, 0x2588},
          {10, 4, 0x2524}}},
        // Bins of a half: three 1s, no value from 1.5 to 2, two 2s, one 3.
        {"chart A0:A5 histogram",
         {1, 1, 1, 2, 2, 3},
         {{3, 2, 0x2588},
          {11, 12, BLANK},
          {6, 20, 0x2588},
          {5, 20, BLANK},
          {9, 38, 0x2588},
          {8, 38, BLANK}}},
    };
    for (const kind_case &k : cases) {
        SCOPED_TRACE(k.line);
        fresh_screen(14, 40);
        column_a(k.values);
        command(k.line);
        EXPECT_EQ(vterm_line(2).rfind(k.line + 6, 0), 0u) << vterm_line(2);
        for (const place &p : k.places)
            EXPECT_EQ(at(p.row, p.col), p.ch) << "at " << p.row << "," << p.col;
    }
    // Scatter: the first column is x (0 to 3 on a scale to 4), the second y (0 to 9 on one to 10).
    fresh_screen(14, 40);
    column_a({0, 1, 2, 3});
    for (int r = 0; r < 4; r++)
        run_line("let B" + std::to_string(r) + " = " + std::to_string(r * r));
    command("chart A0:B3 scatter");
    EXPECT_EQ(at(11, 6), 0x2840);
    EXPECT_EQ(at(4, 30), 0x2880);
    EXPECT_EQ(at(4, 6), BLANK);
    EXPECT_EQ(vterm_line(3), "\xE2\xA3\xBF B"); // the legend: x is no series
}

TEST_F(ChartView, WithoutUtf8TheChartIsAscii) {
    vterm_set_abilities(false, false);
    column_a({0, 1, 2, 3});
    command("chart A0:A3");
    EXPECT_EQ(at(11, 5), '*');
    EXPECT_EQ(at(4, 38), '*');
    EXPECT_EQ(at(4, 4), '+');
    EXPECT_EQ(at(5, 4), '|');
    EXPECT_EQ(at(4, 5), BLANK);
    for (int r = 0; r < 14; r++)
        for (char c : vterm_line(r))
            ASSERT_LT(static_cast<unsigned char>(c), 0x80) << vterm_line(r);
}

TEST_F(ChartView, EachSeriesHasItsColourOrItsMark) {
    vterm_set_abilities(true, true);
    column_a({0, 1, 2, 3});
    for (int r = 0; r < 4; r++)
        run_line("let B" + std::to_string(r) + " = " + std::to_string(3 - r));
    command("chart A0:B3");
    EXPECT_EQ(vterm_colour_at(3, 0), 1); // the legend's marks
    EXPECT_EQ(vterm_colour_at(3, 5), 2);
    EXPECT_EQ(vterm_colour_at(11, 5), 1); // A from the lower left
    EXPECT_EQ(vterm_colour_at(4, 5), 2);  // B from the upper left
    EXPECT_EQ(vterm_colour_at(4, 0), 0);  // the ticks
    // Without colours the second series is drawn with its own mark.
    fresh_screen(14, 40);
    column_a({0, 1, 2, 3});
    for (int r = 0; r < 4; r++)
        run_line("let B" + std::to_string(r) + " = " + std::to_string(3 - r));
    command("chart A0:B3");
    EXPECT_EQ(at(3, 5), '*');
    EXPECT_EQ(at(4, 5), '*');
    EXPECT_EQ(at(11, 5), 0x28C0);
}

TEST_F(ChartView, BelowTheSheetItFollowsEditsToItsCellsOnly) {
    fresh_screen(24, 60);
    for (int r = 0; r <= 40; r++)
        run_line("let A" + std::to_string(r) + " = " + std::to_string(r % 4));
    command("chart A0:A40 below");
    EXPECT_EQ(vterm_line(12).rfind("A0:A40 line", 0), 0u);
    EXPECT_EQ(vterm_line(11).rfind("8 ", 0), 0u); // the sheet keeps the upper half
    long draws = chart_draw_count();
    type_keys("jjl");
    command("let C5 = 7"); // no cell of the chart
    EXPECT_EQ(chart_draw_count(), draws);
    EXPECT_EQ(vterm_line(14).rfind("3.00", 0), 0u);
    command("let A1 = 30");
    EXPECT_EQ(chart_draw_count(), draws + 1);
    EXPECT_EQ(vterm_line(14).rfind("30.00", 0), 0u) << vterm_line(14);
    // A cell of the range below the sheet's window: drawn once, and not again at the next key.
    command("let A39 = 50");
    EXPECT_EQ(chart_draw_count(), draws + 2);
    EXPECT_EQ(vterm_line(14).rfind("60.00", 0), 0u) << vterm_line(14);
    type_keys("k");
    EXPECT_EQ(chart_draw_count(), draws + 2);
    // A formula reading the range, recalculated.
    command("let A2 = A1*4");
    EXPECT_EQ(vterm_line(14).rfind("150.00", 0), 0u) << vterm_line(14);
    // Highlights on the sheet have the next update draw its frame again, clearing the lower
    // half: the chart is drawn again with it.
    type_keys(std::string(1, ctrl('R')) + "j");
    EXPECT_EQ(vterm_line(12).rfind("A0:A40 line", 0), 0u) << vterm_line(12);
}

TEST_F(ChartView, KeysMoveAndCloseItAndTheCommandKeyFillsTheBlock) {
    column_a({0, 1, 2, 3});
    type_keys("C");
    EXPECT_STREQ(input_line, "chart A0:A3 ");
    type_keys("bar\r");
    EXPECT_EQ(shown_chart.view, chart_view::full);
    EXPECT_EQ(shown_chart.kind, chart_kind::bar);
    type_keys("x");
    EXPECT_STREQ(last_message(), "V puts the chart under the sheet, q closes it");
    EXPECT_EQ(value_of("A0"), 0); // the key did nothing to the sheet
    type_keys("V");
    EXPECT_EQ(shown_chart.view, chart_view::below);
    EXPECT_EQ(vterm_line(3).rfind("0 ", 0), 0u); // the sheet is back on top
    type_keys("V");
    EXPECT_EQ(shown_chart.view, chart_view::full);
    type_keys("q");
    EXPECT_EQ(shown_chart.view, chart_view::closed);

    EXPECT_EQ(vterm_line(12), "9"); // the sheet has the whole screen
    type_keys("V");
    EXPECT_STREQ(last_message(), "No chart: C opens one for the block around the cursor");
    command("chart A0:A3 below");
    command("chart off");
    EXPECT_EQ(shown_chart.view, chart_view::closed);
    EXPECT_EQ(vterm_line(12), "9");
}

TEST_F(ChartView, AResizeDrawsItAtTheNewSizeAndATinyScreenGetsWhatFits) {
    column_a({0, 1, 2, 3});
    command("chart A0:A3");
    vterm_push_resize(20, 50);
    type_keys("");
    EXPECT_EQ(at(18, 4), 0x2514);
    EXPECT_GT(at(4, 48), 0x2800); // the line reaches the upper right corner
    EXPECT_LE(at(4, 48), 0x28FF);
    vterm_push_resize(5, 20);
    type_keys("");
    EXPECT_EQ(vterm_line(2), "A0:A3 line");
    EXPECT_EQ(vterm_line(3), "Too small for a cha");
    type_keys("V");
    EXPECT_EQ(shown_chart.view, chart_view::below);
}

} // namespace
