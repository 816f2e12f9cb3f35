// Writes a chart as SVG. Long series are reduced to the plot's pixel columns as on the screen
// (first, least, greatest and last value of each), so the file stays small and shows every
// spike; scatter points are drawn once per pixel.
#include "chart/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "chart/chart_layout.h"
#include "model/text_width.h"

namespace {

// Blue, red, green, purple, cyan, orange: the terminal's blue, red, green, magenta, cyan and
// yellow in the same order.
const char *const colours[] = {"#1f5fbf", "#c8302c", "#2a8a3a", "#8a3fa8", "#1a8f9a", "#d08000"};

// Margins in pixels between the SVG's edges and the plot; the title and legend sit in the top
// margin, tick labels in the left and bottom ones, and the plot fills what remains.
constexpr int LEFT = 90, RIGHT = 24, TOP = 56, BOTTOM = 52;
constexpr int PLOT_W = SVG_WIDTH - LEFT - RIGHT, PLOT_H = SVG_HEIGHT - TOP - BOTTOM;

// Text for XML: its markup characters escaped, control characters (which XML does not allow)
// and bytes that are not UTF-8 shown as the screen shows them.
std::string escaped(const std::string &text) {
    // Each step decodes one character with next_char and advances by its byte count, so a
    // multi-byte character is passed whole to append_terminal_text; the four markup characters are
    // single bytes, so testing text[i] alone finds them.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        text_char c = next_char(text.data() + i, text.size() - i);
        switch (text[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: append_terminal_text(out, text.data() + i, static_cast<size_t>(c.bytes));
        }
        i += static_cast<size_t>(c.bytes);
    }
    return out;
}

// Coordinates are written with one decimal, which is finer than a pixel and keeps attributes
// short.
std::string number(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Builds the whole document into out_ in one pass. It holds a reference to the chart_data, which
// must outlive it. write() sets y_ before any drawing helper runs, because y_at depends on it.
class svg_writer {
  public:
    explicit svg_writer(const chart_data &d) : d_(d) {}
    std::string write();

  private:
    const chart_data &d_;
    std::string out_;
    chart_scale y_{};

    // place gives 0 at the lowest tick and 1 at the highest. Clamping keeps out-of-scale values on
    // the plot's edge, and 1 - place flips the axis because SVG y grows downward: place 0.25 lands
    // three quarters of PLOT_H below TOP.
    double y_at(double v) const { return TOP + (1 - std::clamp(y_.place(v), 0.0, 1.0)) * PLOT_H; }
    void text(double x, double y, const char *anchor, const std::string &t, int size = 12) {
        out_ += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" font-size=\"" +
                std::to_string(size) + "\" text-anchor=\"" + anchor + "\">" + escaped(t) +
                "</text>\n";
    }
    void line(double x1, double y1, double x2, double y2, const char *colour) {
        out_ += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
                "\" y2=\"" + number(y2) + "\" stroke=\"" + colour + "\"/>\n";
    }
    void rect(double x, double y, double w, double h, const char *colour) {
        out_ += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(w) +
                "\" height=\"" + number(h) + "\" fill=\"" + colour + "\"/>\n";
    }
    void x_tick(double x, const std::string &label) {
        line(x, TOP + PLOT_H, x, TOP + PLOT_H + 5, "#000000");
        text(x, TOP + PLOT_H + 20, "middle", label);
    }
    void frame_and_y_axis();
    void legend();
    void x_ticks_by_points(size_t points, double (*place)(size_t, size_t));
    void x_ticks_by_scale(double lo, double hi, int column);
    void lines();
    void scatter();
    void bar(double x, double w, double value, int series);
    void bars();
    void histogram();
};

// Tick labels use the first series' column format; a histogram's counts pass column -1, so they
// are written in six significant digits.
void svg_writer::frame_and_y_axis() {
    line(LEFT, TOP, LEFT, TOP + PLOT_H, "#000000");
    line(LEFT, TOP + PLOT_H, LEFT + PLOT_W, TOP + PLOT_H, "#000000");
    int column =
        d_.kind == chart_kind::histogram || d_.series.empty() ? -1 : d_.series.front().column;
    for (int i = 0; i < y_.ticks(); i++) {
        double y = y_at(y_.tick(i));
        line(LEFT - 5, y, LEFT, y, "#000000");
        line(LEFT, y, LEFT + PLOT_W, y, "#e4e4e4");
        text(LEFT - 8, y + 4, "end", tick_text(y_.tick(i), column));
    }
}

// Each entry's width is estimated at 8 pixels per byte of the name, plus the swatch and a gap.
// Entries that would start within 40 pixels of the right edge are dropped.
void svg_writer::legend() {
    double x = LEFT;
    for (size_t s = 0; s < d_.series.size() && x < SVG_WIDTH - 40; s++) {
        rect(x, 38, 12, 12, series_colour(static_cast<int>(s)));
        text(x + 16, 49, "start", d_.series[s].name);
        x += 16 + 8.0 * static_cast<double>(d_.series[s].name.size()) + 20;
    }
}

// Spacing is found from the point count alone: with a plot 700 pixels wide, 100 points give a
// label on every 10th point, and 5 points label each one.
void svg_writer::x_ticks_by_points(size_t points, double (*place)(size_t, size_t)) {
    // At most about a label every 70 pixels.
    size_t every = std::max<size_t>(1, points * 70 / PLOT_W);
    // The points end at the range's last row, so without labels point i is named by its sheet row;
    // a header row is thus skipped.
    int first_row = d_.box.r2 - static_cast<int>(points) + 1;
    for (size_t i = 0; i < points; i += every)
        x_tick(LEFT + place(i, points) * PLOT_W,
               i < d_.x_labels.size() ? d_.x_labels[i]
                                      : std::to_string(first_row + static_cast<int>(i)));
}

void svg_writer::x_ticks_by_scale(double lo, double hi, int column) {
    chart_scale x = nice_scale(lo, hi, 8);
    for (int i = 0; i < x.ticks(); i++) {
        double t = x.tick(i);
        if (t < lo || t > hi) continue;
        // The fraction is taken in halves, as in chart_model, so an x range wider than any double
        // still gives a finite result.
        double f = hi > lo ? (t / 2 - lo / 2) / (hi / 2 - lo / 2) : 0.5;
        x_tick(LEFT + f * PLOT_W, tick_text(t, column));
    }
}

// This is the centre of the pixel column point_column assigns, the same column reduce_series uses
// on PLOT_W columns, so ticks line up with the drawn path.
double point_place(size_t i, size_t count) {
    return (point_column(i, count, PLOT_W) + 0.5) / PLOT_W;
}

// This is the centre of group i when the width is split into count equal groups.
double group_place(size_t i, size_t count) {
    return (static_cast<double>(i) + 0.5) / static_cast<double>(count);
}

void svg_writer::lines() {
    for (size_t s = 0; s < d_.series.size(); s++) {
        const std::vector<double> &v = d_.series[s].values;
        std::vector<dot_column> reduced = reduce_series(v.data(), v.size(), PLOT_W);
        std::string path;
        bool any = false;
        for (int x = 0; x < PLOT_W; x++) {
            const dot_column &c = reduced[static_cast<size_t>(x)];
            if (!c.any) continue;
            std::string px = number(LEFT + x + 0.5);
            // M starts a new subpath at the first column drawn or after a gap; L continues the
            // line. A column holding several points then strokes down through low, high and last,
            // so a spike inside one pixel still shows.
            path += (c.joined && any ? "L" : "M") + px + " " + number(y_at(c.first));
            if (c.low != c.high || c.first != c.last)
                path += "L" + px + " " + number(y_at(c.low)) + "L" + px + " " +
                        number(y_at(c.high)) + "L" + px + " " + number(y_at(c.last));
            any = true;
        }
        if (any)
            out_ += "<path d=\"" + path + "\" fill=\"none\" stroke-width=\"2\" stroke=\"" +
                    series_colour(static_cast<int>(s)) + "\"/>\n";
    }
    // Every series has as many values as the range has point rows, so the first series' length
    // serves for all.
    x_ticks_by_points(d_.series.empty() ? 0 : d_.series.front().values.size(), point_place);
}

void svg_writer::scatter() {
    double lo = 0, hi = 0;
    bool by_x = !d_.x.empty();
    if (by_x) {
        chart_series xs;
        xs.values = d_.x;
        // series_extent takes series, so x is wrapped in a temporary one. With no finite x,
        // nothing is plotted and only the frame remains.
        if (!series_extent({xs}, &lo, &hi)) return;
        // The x range is widened to the round scale, so its end ticks fall on the plot's edges.
        chart_scale x = nice_scale(lo, hi, 8);
        lo = x.lowest();
        hi = x.highest();
        x_ticks_by_scale(lo, hi, d_.x_column);
    } else if (!d_.series.empty()) {
        x_ticks_by_points(d_.series.front().values.size(), point_place);
    }
    for (size_t s = 0; s < d_.series.size(); s++) {
        const std::vector<double> &v = d_.series[s].values;
        // There is one flag per pixel. The grid is one wider and one taller than the plot because
        // rounding f * PLOT_W can reach PLOT_W. It is made anew for each series, so one series
        // never hides another's points.
        std::vector<bool> drawn(static_cast<size_t>((PLOT_W + 1) * (PLOT_H + 1)));
        for (size_t i = 0; i < v.size(); i++) {
            if (!std::isfinite(v[i]) || (by_x && !std::isfinite(d_.x[i]))) continue;
            double f = by_x ? (hi > lo ? (d_.x[i] / 2 - lo / 2) / (hi / 2 - lo / 2) : 0.5)
                            : point_place(i, v.size());
            int px = static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * PLOT_W));
            // y_at is clamped into TOP..TOP+PLOT_H, so py stays within 0..PLOT_H and the index
            // stays inside drawn.
            int py = static_cast<int>(std::lround(y_at(v[i]) - TOP));
            size_t at = static_cast<size_t>(py * (PLOT_W + 1) + px);
            if (drawn[at]) continue;
            drawn[at] = true;
            out_ += "<circle cx=\"" + std::to_string(LEFT + px) + "\" cy=\"" +
                    std::to_string(TOP + py) + "\" r=\"2.5\" fill=\"" +
                    series_colour(static_cast<int>(s)) + "\"/>\n";
        }
    }
}

void svg_writer::bar(double x, double w, double value, int series) {
    if (!std::isfinite(value)) return;
    // Bars rise from zero, or from the scale's nearest edge when zero lies outside it. The top and
    // the absolute height let negative values hang below the base.
    double base = y_at(std::clamp(0.0, y_.lowest(), y_.highest())), end = y_at(value);
    rect(x, std::min(base, end), w, std::fabs(end - base), series_colour(series));
}

void svg_writer::bars() {
    if (d_.series.empty()) return;
    size_t points = d_.series.front().values.size();
    size_t count = d_.series.size();
    // Like the screen, groups narrower than a pixel a bar are put together.
    size_t groups = std::min(points, std::max<size_t>(1, PLOT_W / count));
    double group_width = static_cast<double>(PLOT_W) / static_cast<double>(groups);
    double bar_width = group_width * 0.8 / static_cast<double>(count);
    for (size_t s = 0; s < count; s++) {
        const std::vector<double> &v = d_.series[s].values;
        std::vector<double> shown(groups, NAN);
        for (size_t i = 0; i < points; i++) {
            // Point i falls in group i * groups / points, and the group keeps its value of
            // greatest magnitude. The negated test also replaces the initial NaN, since any
            // comparison with NaN is false.
            double &g = shown[i * groups / points];
            if (std::isfinite(v[i]) && !(std::fabs(g) >= std::fabs(v[i]))) g = v[i];
        }
        for (size_t g = 0; g < groups; g++)
            bar(LEFT + static_cast<double>(g) * group_width + group_width * 0.1 +
                    static_cast<double>(s) * bar_width,
                bar_width, shown[g], static_cast<int>(s));
    }
    // When each point has its own group, ticks sit at group centres; otherwise they are spread as
    // for a line.
    x_ticks_by_points(points, points == groups ? group_place : point_place);
}

void svg_writer::histogram() {
    std::vector<double> all;
    for (const chart_series &s : d_.series)
        all.insert(all.end(), s.values.begin(), s.values.end());
    // At most PLOT_W / 2 bins keeps each bar at least two pixels wide. The limit matches write(),
    // so the counts here are the ones the y scale was built for.
    chart_bins bins = histogram_bins(all, PLOT_W / 2);
    size_t count = bins.counts.size();
    double width = static_cast<double>(PLOT_W) / static_cast<double>(std::max<size_t>(count, 1));
    for (size_t i = 0; i < count; i++)
        bar(LEFT + static_cast<double>(i) * width, width, static_cast<double>(bins.counts[i]), 0);
    // This is the right edge of the last bin. When it overflows, the x ticks are left out.
    double hi = bins.low + bins.width * static_cast<double>(count);
    if (!std::isfinite(hi)) return;
    int column = d_.series.empty() ? -1 : d_.series.front().column;
    x_ticks_by_scale(bins.low, hi, column);
}

std::string svg_writer::write() {
    double lo = 0, hi = 0;
    if (d_.kind == chart_kind::histogram) {
        std::vector<double> all;
        for (const chart_series &s : d_.series)
            all.insert(all.end(), s.values.begin(), s.values.end());
        for (long c : histogram_bins(all, PLOT_W / 2).counts)
            hi = std::max(hi, static_cast<double>(c));
    } else if (series_extent(d_.series, &lo, &hi) && d_.kind == chart_kind::bar) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    // Histogram counts get whole-number steps; every other kind gets round steps over the data
    // range, about nine ticks at most.
    y_ = d_.kind == chart_kind::histogram ? count_scale(hi, 9) : nice_scale(lo, hi, 9);
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           std::to_string(SVG_WIDTH) + "\" height=\"" + std::to_string(SVG_HEIGHT) +
           "\" viewBox=\"0 0 " + std::to_string(SVG_WIDTH) + " " + std::to_string(SVG_HEIGHT) +
           "\" font-family=\"sans-serif\">\n";
    rect(0, 0, SVG_WIDTH, SVG_HEIGHT, "#ffffff");
    text(SVG_WIDTH / 2.0, 24, "middle", chart_title(d_), 16);
    if (d_.kind != chart_kind::histogram) legend();
    frame_and_y_axis();
    switch (d_.kind) {
    case chart_kind::line: lines(); break;
    case chart_kind::scatter: scatter(); break;
    case chart_kind::bar: bars(); break;
    case chart_kind::histogram: histogram(); break;
    }
    out_ += "</svg>\n";
    // Moving out_ leaves the writer spent; chart_svg builds a new writer for each call.
    return std::move(out_);
}

} // namespace

// The index is taken modulo the six colours, so the seventh series reuses the first colour.
const char *series_colour(int series) {
    return colours[static_cast<size_t>(series) % (sizeof colours / sizeof colours[0])];
}

std::string chart_svg(const chart_data &d) {
    return svg_writer(d).write();
}
