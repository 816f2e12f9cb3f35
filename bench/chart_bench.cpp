// Charts of a million points: reading the range, laying the chart out in character cells, and
// the whole drawing on an 80 x 25 screen, for each kind; and the SVG file of the line.
#include <benchmark/benchmark.h>

#include <cmath>

#include "chart/chart_layout.h"
#include "chart/svg.h"
#include "model/cell_table.h"
#include "model/chart_state.h"
#include "sheet/state.h"
#include "ui/chart_view.h"

namespace {

constexpr int million = 1000000;
bool filled = false;

// A million numbers down column A: a slow wave with noise and one spike.
void fill_column() {
    if (filled) return;
    reset_all_state();
    for (int r = 0; r < million; r++)
        place_bare_number(r, 0,
                          std::sin(r / 5000.0) * 100 + (r * 7919L % 13) + (r == 777777 ? 1e4 : 0));
    filled = true;
}

const area column{0, 0, million - 1, 0};

void points(benchmark::State &state) {
    state.counters["points"] = million;
    state.counters["per_point"] = benchmark::Counter(
        million, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_chart_read_million(benchmark::State &state) {
    fill_column();
    for (auto _ : state)
        benchmark::DoNotOptimize(read_chart_data(column, chart_kind::line));
    points(state);
}

void BM_chart_layout_million(benchmark::State &state) {
    fill_column();
    chart_data d = read_chart_data(column, static_cast<chart_kind>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(lay_out_chart(d, 79, 23, chart_style{}));
    state.SetLabel(chart_kind_word(d.kind));
    points(state);
}

// What the screen does when the chart is due: read, lay out, copy to the terminal.
void BM_chart_draw_million(benchmark::State &state) {
    fill_column();
    show_chart(column, static_cast<chart_kind>(state.range(0)), chart_view::full);
    for (auto _ : state)
        draw_chart_view();
    state.SetLabel(chart_kind_word(shown_chart.kind));
    close_chart();
    points(state);
}

void BM_chart_svg_million(benchmark::State &state) {
    fill_column();
    chart_data d = read_chart_data(column, chart_kind::line);
    size_t bytes = 0;
    for (auto _ : state)
        bytes = chart_svg(d).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void kinds(benchmark::internal::Benchmark *b) {
    b->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_chart_read_million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chart_layout_million)->Apply(kinds);
BENCHMARK(BM_chart_draw_million)->Apply(kinds);
BENCHMARK(BM_chart_svg_million)->Unit(benchmark::kMillisecond);
