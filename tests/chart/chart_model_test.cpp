// The numbers under a chart: series read from a range, round scales, histogram bins and the
// reduction of long series that must keep every spike.
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "chart/chart_model.h"
#include "model/cell_table.h"
#include "support/sheet.h"

namespace {

// Whether a step is 1, 2 or 5 times a power of ten.
bool round_step(double step) {
    // The power is the largest power of ten not above the step, so for 0.002 the floor of -2.7
    // gives 1e-3 and the factor is 2; the 1e-9 tolerance absorbs rounding in the division.
    double power = std::pow(10.0, std::floor(std::log10(step)));
    double f = step / power;
    return std::fabs(f - 1) < 1e-9 || std::fabs(f - 2) < 1e-9 || std::fabs(f - 5) < 1e-9;
}

// Each case gives the data range, the most intervals allowed, and the step and end ticks expected;
// for example, 0.3 to 9.7 with at most 5 takes step 5 and ends at 0 and 10.
TEST(ChartScale, RoundStepsCoverTheValues) {
    struct scale_case {
        double lo, hi;
        int most;
        double step, lowest, highest;
    } cases[] = {
        {0, 10, 6, 2, 0, 10},     {0.3, 9.7, 5, 5, 0, 10},
        {-7, 23, 4, 10, -10, 30}, {1e-3, 4e-3, 4, 1e-3, 1e-3, 4e-3},
        {5, 5, 5, 2, 0, 6},       {0, 0, 5, 0.5, -1, 1},
        {-3, -3, 5, 1, -3, 0},    {1000, 1003, 11, 0.5, 1000, 1003},
    };
    for (const scale_case &c : cases) {
        // Labels any failure inside the loop with the range that produced it.
        SCOPED_TRACE(std::to_string(c.lo) + " to " + std::to_string(c.hi));
        chart_scale s = nice_scale(c.lo, c.hi, c.most);
        EXPECT_DOUBLE_EQ(s.step, c.step);
        EXPECT_DOUBLE_EQ(s.lowest(), c.lowest);
        EXPECT_DOUBLE_EQ(s.highest(), c.highest);
        // The tick count may exceed the interval limit by one, since both end ticks count.
        EXPECT_LE(s.ticks(), c.most + 1);
    }
}

// Ranges near the largest and the subnormal doubles, where a careless step or end would overflow
// to infinity or fall to zero.
TEST(ChartScale, TheWidestRangeOfDoublesStaysFinite) {
    for (auto [lo, hi] : {std::pair{-1e308, 1e308}, std::pair{1e308, 1e308},
                          std::pair{-1e-308, 5e-324}, std::pair{-1.7e308, 1.7e308}}) {
        SCOPED_TRACE(std::to_string(lo) + " to " + std::to_string(hi));
        chart_scale s = nice_scale(lo, hi, 6);
        EXPECT_TRUE(round_step(s.step)) << s.step;
        EXPECT_TRUE(std::isfinite(s.lowest()) && std::isfinite(s.highest()));
        EXPECT_LE(s.ticks(), 7);
        // Round ticks beyond 1.7e308 would be infinite: those values lie past the last tick.
        if (hi > 1e308) continue;
        // Only ranges whose round ends stay finite must lie inside the scale, with place mapping
        // them into 0 to 1.
        EXPECT_LE(s.lowest(), lo);
        EXPECT_GE(s.highest(), hi);
        EXPECT_GE(s.place(lo), 0.0);
        EXPECT_LE(s.place(hi), 1.0);
    }
}

// Values a few of the smallest doubles apart: no round step is that small, but the scale is
// finite, has a step and covers them.
TEST(ChartScale, TheSmallestDoublesHaveAScale) {
    for (auto [lo, hi] : {std::pair{5e-324, 1e-323}, std::pair{-1e-323, -5e-324}}) {
        // The step is not checked with round_step here, only that it is positive and the scale
        // covers the values.
        chart_scale s = nice_scale(lo, hi, 6);
        EXPECT_GT(s.step, 0.0);
        EXPECT_LE(s.lowest(), lo);
        EXPECT_GE(s.highest(), hi);
        EXPECT_LE(s.ticks(), 7);
    }
}

TEST(ChartScale, CountsGoInWholeSteps) {
    // Counts never get a fractional step: 3 with 11 keeps step 1 and ends at 3, and 1000 with 6
    // takes step 200.
    chart_scale s = count_scale(3, 11);
    EXPECT_EQ(s.step, 1);
    EXPECT_EQ(s.highest(), 3);
    EXPECT_EQ(count_scale(1000, 6).step, 200);
}

TEST(HistogramBins, CountFromTheSpreadAndEveryValueInABin) {
    std::vector<double> uniform;
    for (int i = 1; i <= 100; i++)
        uniform.push_back(i);
    // Sturges gives 8 bins for 100 values, Freedman-Diaconis 5: the narrower bins win.
    chart_bins b = histogram_bins(uniform, 1000);
    EXPECT_EQ(b.counts.size(), 8u);
    long total = 0;
    for (long c : b.counts)
        total += c;
    // Every value falls in some bin, so the counts add up to the 100 values, and the first bin
    // starts at the smallest value, 1.
    EXPECT_EQ(total, 100);
    EXPECT_DOUBLE_EQ(b.low, 1);

    // A long-tailed sample: the quartiles are close, so Freedman-Diaconis asks for more.
    std::vector<double> tailed(1000, 0.0);
    for (int i = 0; i < 1000; i++)
        tailed[static_cast<size_t>(i)] = i < 990 ? (i % 100) / 100.0 : 1000.0 * i;
    EXPECT_GT(histogram_bins(tailed, 10000).counts.size(), 11u);
    // The second argument caps the bin count, so a limit of 30 gives exactly 30 bins.
    EXPECT_EQ(histogram_bins(tailed, 30).counts.size(), 30u);
}

TEST(HistogramBins, EqualValuesExtremesAndNothing) {
    // Equal values have no spread, so one bin holds all three.
    chart_bins same = histogram_bins({4, 4, 4}, 50);
    ASSERT_EQ(same.counts.size(), 1u);
    EXPECT_EQ(same.counts[0], 3);

    // The span 2e308 exceeds the largest double. NaN and infinity are left out, so 3 values are
    // counted, and the two extremes land in the first and last bins.
    chart_bins wide = histogram_bins({-1e308, 0, 1e308, NAN, INFINITY}, 50);
    long total = 0;
    for (long c : wide.counts)
        total += c;
    EXPECT_EQ(total, 3);
    EXPECT_EQ(wide.counts.front(), 1);
    EXPECT_EQ(wide.counts.back(), 1);

    EXPECT_TRUE(histogram_bins({NAN}, 50).counts.empty());
}

TEST(ReduceSeries, EveryColumnKeepsItsLeastAndGreatest) {
    // A million zeros with one spike each way, reduced to 157 columns.
    std::vector<double> v(1000000, 0.0);
    v[500001] = 1e6;
    v[700003] = -1e6;
    std::vector<dot_column> cols = reduce_series(v.data(), v.size(), 157);
    double high = 0, low = 0;
    for (const dot_column &c : cols) {
        ASSERT_TRUE(c.any);
        high = std::max(high, c.high);
        low = std::min(low, c.low);
    }
    EXPECT_EQ(high, 1e6);
    EXPECT_EQ(low, -1e6);
    // point_column gives the column a point index falls in, and the up spike must be the high of
    // that very column.
    EXPECT_EQ(cols[static_cast<size_t>(point_column(500001, v.size(), 157))].high, 1e6);
}

TEST(ReduceSeries, FewPointsSpreadEdgeToEdgeAndGapsBreakTheLine) {
    double v[] = {1, 2, NAN, 4, 5};
    // Five points over nine columns land at columns 0, 2, 4, 6 and 8, so the NaN at index 2 leaves
    // column 4 empty.
    std::vector<dot_column> cols = reduce_series(v, 5, 9);
    EXPECT_EQ(point_column(0, 5, 9), 0);
    EXPECT_EQ(point_column(4, 5, 9), 8);
    ASSERT_TRUE(cols[0].any && cols[2].any && cols[6].any && cols[8].any);
    EXPECT_FALSE(cols[4].any);
    // A column is joined only when the point before it had a value, so the first column and the
    // one after the gap are not.
    EXPECT_FALSE(cols[0].joined);
    EXPECT_TRUE(cols[2].joined);
    EXPECT_FALSE(cols[6].joined); // after the gap
    EXPECT_TRUE(cols[8].joined);
}

class ChartData : public ::testing::Test {
  protected:
    void SetUp() override { fresh_sheet(); }
};

TEST_F(ChartData, HeaderRowNamesSeriesAndLabelColumnNamesPoints) {
    run_line("label A0 = \"month\"");
    run_line("label B0 = \"sales\"");
    run_line("label A1 = \"jan\"");
    run_line("label A2 = \"feb\"");
    run_line("let B1 = 3");
    run_line("let B2 = 1/0");
    run_line("label A3 = \"mar\"");
    run_line("label B3 = \"n/a\"");
    run_line("let C1 = 7");
    // The area spans rows 0 to 3 and columns A to C. Row 0 names the series and column A labels
    // the points.
    chart_data d = read_chart_data(area{0, 0, 3, 2}, chart_kind::line);
    ASSERT_EQ(d.series.size(), 2u);
    EXPECT_EQ(d.series[0].name, "sales");
    EXPECT_EQ(d.series[1].name, "C"); // no name in the header: its column's
    EXPECT_EQ(d.x_labels, (std::vector<std::string>{"jan", "feb", "mar"}));
    EXPECT_EQ(d.series[0].values[0], 3);
    EXPECT_TRUE(std::isnan(d.series[0].values[1])); // the cell in error
    EXPECT_TRUE(std::isnan(d.series[0].values[2])); // a label among the numbers
    EXPECT_EQ(d.errors, 1);
    // Numbers counts the numeric cells read, B1 and C1, and errors counts the one cell in error,
    // B2.
    EXPECT_EQ(d.numbers, 2);
}

TEST_F(ChartData, ScatterTakesTheFirstNumbersAsXAndRangesAreCutToTheSheet) {
    for (int r = 0; r < 4; r++) {
        run_line("let A" + std::to_string(r) + " = " + std::to_string(r * 10));
        run_line("let B" + std::to_string(r) + " = " + std::to_string(r * r));
    }
    // An area as large as the table is cut to the used cells, rows 0 to 3 and columns A and B.
    chart_data d = read_chart_data(area{0, 0, MAX_ROWS - 1, MAX_COLS - 1}, chart_kind::scatter);
    EXPECT_EQ(d.box.r2, 3);
    EXPECT_EQ(d.box.c2, 1);
    ASSERT_EQ(d.series.size(), 1u);
    EXPECT_EQ(d.x, (std::vector<double>{0, 10, 20, 30}));
    EXPECT_EQ(d.series[0].values, (std::vector<double>{0, 1, 4, 9}));
}

TEST_F(ChartData, BlockAroundTheCursorReachesDiagonalNeighbours) {
    run_line("let B2 = 1");
    run_line("let C3 = 2");
    run_line("let D3 = 3");
    run_line("let D6 = 4"); // apart from the block
    // From B2 the block reaches C3 diagonally and then D3 beside it, but not D6, which touches
    // none of them.
    area b = block_around(2, 1);
    EXPECT_EQ(b.r1, 2);
    EXPECT_EQ(b.c1, 1);
    EXPECT_EQ(b.r2, 3);
    EXPECT_EQ(b.c2, 3);
}

} // namespace
