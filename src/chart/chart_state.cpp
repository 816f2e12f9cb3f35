// The chart on the screen and the line that brings it back when a sheet is read.
#include "chart/chart_state.h"

#include "model/names.h"

chart_state shown_chart;

void show_chart(area box, chart_kind kind, chart_view view) {
    shown_chart.box = box;
    shown_chart.kind = kind;
    shown_chart.view = view;
    shown_chart.generation++;
}

void set_chart_view(chart_view view) {
    shown_chart.view = view;
    shown_chart.generation++;
}

void close_chart() {
    if (shown_chart.view == chart_view::closed) return;
    set_chart_view(chart_view::closed);
}

void reset_chart() {
    shown_chart = chart_state{};
}

std::string saved_chart_line() {
    if (shown_chart.view != chart_view::below) return "";
    const area &b = shown_chart.box;
    return std::string("chart ") + range_name(b.r1, b.c1, b.r2, b.c2) + " " +
           chart_kind_word(shown_chart.kind) + " below";
}
