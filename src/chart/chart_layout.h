// A chart laid out as a grid of character cells: title, legend, axes with their ticks, and the
// plot drawn with braille dots (lines, points) or eighth blocks (bars), or with ASCII marks
// where the terminal has no UTF-8. The terminal view copies the grid to the screen; nothing
// here knows of screens.
#pragma once
#include <string>
#include <vector>

#include "chart/chart_model.h"

// What the terminal can show.
struct chart_style {
    bool unicode = true; // braille, blocks and box lines; else ASCII
    bool colour = true;  // each series its colour; else each its own mark
};

// A character cell of the picture: its character (UTF-8) and what it belongs to.
constexpr int CHART_TEXT = -1; // title, axes, ticks: the terminal's own colour
struct chart_glyph {
    std::string text = " ";
    int series = CHART_TEXT; // the series index, for its colour
};

struct chart_picture {
    int cols = 0, lines = 0;
    std::vector<chart_glyph> cells;
    chart_glyph &at(int line, int col) { return cells[static_cast<size_t>(line * cols + col)]; }
    const chart_glyph &at(int line, int col) const {
        return cells[static_cast<size_t>(line * cols + col)];
    }
};

// The chart's title: the range and the kind.
std::string chart_title(const chart_data &d);
// Lays the chart out in cols x lines. A room too small for a plot holds the title and says so.
chart_picture lay_out_chart(const chart_data &d, int cols, int lines, const chart_style &style);
