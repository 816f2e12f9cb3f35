// A chart's numbers: the series a range of the sheet gives, the scales and their round ticks,
// the bins of a histogram and the reduction of a long series to the columns of dots it is drawn
// in. Nothing here draws; the terminal view and the SVG writer both build on it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "model/area.h"
#include "model/chart_state.h"

// One column of the range. values has one entry per point; a gap (an empty cell, a label among
// the numbers, a cell in error, an infinity) is NaN.
struct chart_series {
    std::string name;
    int column = 0;
    std::vector<double> values;
};

struct chart_data {
    chart_kind kind = chart_kind::line;
    area box{};                        // the range, corners in order
    std::vector<std::string> x_labels; // one per point from a first column of labels or dates
    std::vector<double> x;             // scatter: the first column of numbers, one per point
    int x_column = -1;                 // the column the x values or labels come from
    std::vector<chart_series> series;
    long errors = 0;  // cells in error left out
    long numbers = 0; // numbers drawn
};

// Reads the range: columns are series, a first row of labels names them, a first column of
// labels or dates labels the points; for scatter the first column of numbers is x. The range
// is cut to the used part of the sheet.
chart_data read_chart_data(area box, chart_kind kind);

// The block of filled cells around a cell: the rectangle grown from it while a filled cell
// touches its edge (corners too), as far as the used part of the sheet.
area block_around(int row, int col);

// A scale from lo to hi in round steps (1, 2 or 5 times a power of ten). The ticks are
// first * step ... last * step; kept as multiples so that ranges near the largest doubles,
// whose width is no double, still work.
struct chart_scale {
    double step = 1;
    double first = 0, last = 1; // whole numbers
    double lowest() const { return first * step; }
    double highest() const { return last * step; }
    int ticks() const { return static_cast<int>(last - first) + 1; }
    double tick(int i) const { return (first + i) * step; }
    // Where v lies from the lowest tick (0) to the highest (1).
    double place(double v) const;
};
// A scale covering lo to hi (finite, lo <= hi) with at most about `most` ticks.
chart_scale nice_scale(double lo, double hi, int most);

// A scale of counts from 0 to the greatest: whole steps only.
chart_scale count_scale(double greatest, int most);

// The bins of a histogram of the finite values: Freedman-Diaconis widths, or Sturges' count
// when the quartiles coincide, at most `most` bins of equal width from the least value.
struct chart_bins {
    double low = 0, width = 1;
    std::vector<long> counts;
};
chart_bins histogram_bins(const std::vector<double> &values, int most);

// A series reduced to `columns` columns of dots: for each column the first, least, greatest
// and last value of the points that fall in it, so no spike is lost; `joined` says the column
// continues the line from the last column drawn (no gap between them).
struct dot_column {
    double first, low, high, last;
    bool any = false, joined = false;
};
std::vector<dot_column> reduce_series(const double *values, size_t count, int columns);
// The column of point i of count points spread over `columns` columns.
int point_column(size_t i, size_t count, int columns);

// The least and greatest finite value of the series; false when there is none.
bool series_extent(const std::vector<chart_series> &series, double *lo, double *hi);

// A tick's text as the column's format (width, precision, kind: dates too) writes its numbers,
// blanks trimmed; a number the column's width cannot hold, or no column (-1), is written in
// six significant digits.
std::string tick_text(double value, int column);
