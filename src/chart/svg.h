// A chart as an SVG picture: the same title, legend, axes and ticks as on the screen, drawn in
// vectors with readable text, sized in the file so a browser or a document shows it as it is.
#pragma once
#include <string>

#include "chart/chart_model.h"

constexpr int SVG_WIDTH = 800, SVG_HEIGHT = 500;

// The colour of a series, as "#rrggbb"; the terminal's colours follow the same order.
const char *series_colour(int series);
// The whole SVG document of the chart.
std::string chart_svg(const chart_data &d);
