// The chart on the screen: its range, its kind and where it shows. The chart command sets it,
// the terminal view draws it, and a data file remembers a chart kept beside the sheet.
#pragma once
#include <string>

#include <cstddef>

#include "model/area.h"

enum class chart_kind { line, bar, scatter, histogram };

// The word of a kind as the chart command takes it, and the kind of a word (false when none).
const char *chart_kind_word(chart_kind kind);
bool chart_kind_named(const char *word, size_t length, chart_kind *kind);

enum class chart_view {
    closed,
    full,  // the whole screen
    below, // the lower half, under the sheet
};

struct chart_state {
    area box{};
    chart_kind kind = chart_kind::line;
    chart_view view = chart_view::closed;
    // Counts every change of the above, so the view knows to draw the chart afresh.
    long generation = 0;
};
extern chart_state shown_chart;

void show_chart(area box, chart_kind kind, chart_view view);
void set_chart_view(chart_view view);
void close_chart();
// The chart as at start-up: none.
void reset_chart();

// The line of the command language that puts the chart back beside the sheet, or "" when no
// chart is kept there.
std::string saved_chart_line();
