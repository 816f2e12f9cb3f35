// Lays a chart out in character cells. Lines and points go on a canvas of braille dots, two
// across and four down in each cell; bars are whole cells with an eighth block on top. Long
// series are reduced to the columns of dots first, keeping each column's least and greatest
// value, so a million points cost one pass and no spike is lost.
#include "chart/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "model/names.h"
#include "model/text_width.h"

namespace {

// Indexed by the number of eighths filled from the bottom of a cell: 0 is blank and 8 is a full
// block, which is why draw_bar_cell caps the index with std::min(covered, 8).
const char *const lower_eighths[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
// Without colours each series has its own mark; the first keeps the braille dots or blocks.
const char plain_marks[] = "*+xo#@%&";
// Five fills, picked by series % 5 both here and in series_mark, so a plain bar and its legend
// entry always share a character.
const char plain_fills[] = "#=%@&";
// Picked by series % 4 in both draw_bar_cell and series_mark, for bars of later series when there
// is no colour.
const char *const shade_fills[] = {"█", "▒", "░", "▓"};

// The characters of the frame: the vertical axis, the corner under it, the bottom line, and the
// ticks drawn on the axes at each labelled row or column.
struct frame_chars {
    const char *vertical, *corner, *horizontal, *y_tick, *x_tick;
};
// Used when style.unicode is set; the constructor picks plain_frame otherwise.
const frame_chars box_frame{"│", "└", "─", "┤", "┬"};
const frame_chars plain_frame{"|", "+", "-", "+", "+"};

// The braille bit of the dot (column 0-1, row 0-3) within its cell.
const uint8_t braille_bits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

// A grid of width * 2 by height * 4 dots stored one byte per character cell, so each byte is the
// pattern to add to the base of the braille block; owner keeps, per cell, the series that set a
// dot in it last, or -1 while the cell is empty.
struct dot_canvas {
    int width, height; // in cells
    std::vector<uint8_t> bits;
    std::vector<int> owner;
    // The sizes come from box_ after place_plot succeeded, so w >= 2 and h >= 1 and the product is
    // never negative.
    dot_canvas(int w, int h)
        : width(w), height(h), bits(static_cast<size_t>(w * h)), owner(bits.size(), -1) {}
    // Coordinates are in dots; a dot outside the grid is dropped silently instead of writing past
    // the vectors.
    void set(int x, int y, int series) {
        if (x < 0 || y < 0 || x >= width * 2 || y >= height * 4) return;
        // Example: dot (5, 9) lies in cell row 2, cell column 2, and sets braille_bits[1][1] in
        // that byte.
        size_t i = static_cast<size_t>((y / 4) * width + x / 2);
        bits[i] |= braille_bits[x % 2][y % 4];
        // A cell shared by two series keeps all their dots but takes the colour and mark of the
        // later one.
        owner[i] = series;
    }
    // Bresenham's integer line, with dy kept negative and both ends included. Example (0,0) to
    // (2,1): dx = 2, dy = -1, err = 1; the dots set are (0,0), (1,1) and (2,1).
    void line(int x0, int y0, int x1, int y1, int series) {
        int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
        for (;;) {
            set(x0, y0, series);
            if (x0 == x1 && y0 == y1) return;
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
};

// Only called with codes in the braille block; encode_char's returned count sets the length of the
// string.
std::string utf8_of(uint32_t code) {
    char out[4];
    int n = encode_char(code, out);
    return std::string(out, static_cast<size_t>(n));
}

// The literal has eight marks and a terminating NUL, hence the - 1: series 9 gets "+", like series
// 1.
std::string plain_mark(int series) {
    return std::string(1, plain_marks[series % (sizeof plain_marks - 1)]);
}

// The glyph a series is known by in the legend.
std::string series_mark(chart_kind kind, int series, const chart_style &style) {
    // Histograms count as bars. This mirrors the choices made in copy_canvas and draw_bar_cell, so
    // the legend shows what the plot shows: without colour a later series of a unicode line chart
    // gets plain_mark(series - 1), so series 1 is "*".
    bool bars = kind == chart_kind::bar || kind == chart_kind::histogram;
    if (!style.unicode) return bars ? std::string(1, plain_fills[series % 5]) : plain_mark(series);
    if (style.colour || series == 0) return bars ? "█" : "⣿";
    return bars ? shade_fills[series % 4] : plain_mark(series - 1);
}

// top and left are picture coordinates; width and height count only the cells inside the axes.
struct plot_box {
    int top, left, width, height; // the cells of the plot
};

// Builds one picture: the constructor sizes it, draw() fills it and take() moves it out, so
// nothing may be drawn after take(). d_ is a reference, so the chart data must outlive the layout.
class layout {
  public:
    layout(const chart_data &d, int cols, int lines, const chart_style &style)
        : d_(d), style_(style), frame_(style.unicode ? box_frame : plain_frame) {
        // lay_out_chart passes sizes already clamped to zero or more, so cols * lines cannot be
        // negative here.
        pic_.cols = cols;
        pic_.lines = lines;
        pic_.cells.assign(static_cast<size_t>(cols * lines), chart_glyph{});
    }
    // Moves the picture out, leaving pic_ empty.
    chart_picture take() { return std::move(pic_); }
    void draw();

  private:
    const chart_data &d_;
    chart_style style_;
    frame_chars frame_;
    chart_picture pic_;
    // box_ is set by place_plot, y_ by draw before that, and bins_ only for histograms.
    plot_box box_{};
    chart_scale y_{};
    chart_bins bins_{};

    // Text from (line, col) on as a terminal shows it (control characters by their stand-ins),
    // cut at the right edge; returns the column after it.
    int put(int line, int col, const std::string &text, int series = CHART_TEXT) {
        size_t i = 0;
        while (i < text.size() && col < pic_.cols) {
            text_char c = next_char(text.data() + i, text.size() - i);
            shown_char shown = shown_form(text.data() + i, c);
            i += static_cast<size_t>(c.bytes);
            // Characters shown with zero width take no cell.
            if (shown.width == 0) continue;
            // A character that does not fit whole stops the text, so a wide character is never
            // split at the edge.
            if (col + shown.width > pic_.cols) break;
            // A stand-in ("^[") is a character a cell; a wide character leaves its second
            // cell empty.
            bool stand_in = shown.length == shown.width;
            // Each glyph carries its series, which the picture's user can map to a colour; plain
            // text uses CHART_TEXT.
            pic_.at(line, col) = chart_glyph{
                std::string(shown.bytes, static_cast<size_t>(stand_in ? 1 : shown.length)), series};
            for (int k = 1; k < shown.width; k++)
                pic_.at(line, col + k) =
                    chart_glyph{stand_in ? std::string(1, shown.bytes[k]) : "", series};
            col += shown.width;
        }
        return col;
    }
    static int width_of(const std::string &text) { return shown_columns(text.data(), text.size()); }

    // Row 0 is the top dot. Example with a plot 5 cells high (20 dot rows): a fraction of 1 gives
    // 0, 0 gives 19, and 0.5 gives lround(9.5) = 10.
    int dot_row(double v) const {
        double f = std::clamp(y_.place(v), 0.0, 1.0);
        return static_cast<int>(std::lround((1 - f) * (box_.height * 4 - 1)));
    }
    // Eighths of a cell from the bottom of the plot to the value.
    int bar_eighths(double v) const {
        // Example: a plot 5 cells high has 40 eighths, so a fraction of 0.5 gives 20.
        return static_cast<int>(std::lround(std::clamp(y_.place(v), 0.0, 1.0) * box_.height * 8));
    }
    void draw_legend(int line);
    bool place_plot(int top, const std::vector<std::string> &y_labels);
    void draw_y_axis(const std::vector<std::string> &labels);
    void draw_x_axis();
    void x_label(int cell, const std::string &text, int &free_from);
    void x_ticks_by_scale(const chart_scale &x, double lo, double hi, int column);
    void x_ticks_by_points(size_t points, bool bars, int groups);
    void copy_canvas(const dot_canvas &canvas);
    void draw_lines();
    void draw_scatter();
    void draw_bar_cell(int x, int row, int covered, bool downward, int series);
    void draw_bar(int x, int width, double value, int series);
    void draw_bars();
    void draw_histogram();
};

// Each entry is the series' mark in its own colour, then its name as text; put stops at the right
// edge, and the loop ends once col reaches it.
void layout::draw_legend(int line) {
    int col = 0;
    for (size_t s = 0; s < d_.series.size() && col < pic_.cols; s++) {
        int series = static_cast<int>(s);
        col = put(line, col, series_mark(d_.kind, series, style_), series);
        col = put(line, col, " " + d_.series[s].name + "  ");
    }
}

// The widest label sets the left edge, with one column for the axis; two lines at the bottom hold
// the x axis and its labels. Example: 80 by 25 with labels 5 wide and top 2 gives left 6, width
// 74, height 21. On false, draw writes a message instead.
bool layout::place_plot(int top, const std::vector<std::string> &y_labels) {
    int label_width = 0;
    for (const std::string &l : y_labels)
        label_width = std::max(label_width, width_of(l));
    box_ = plot_box{top, label_width + 1, pic_.cols - label_width - 1, pic_.lines - 2 - top};
    return box_.width >= 2 && box_.height >= 1;
}

void layout::draw_y_axis(const std::vector<std::string> &labels) {
    for (int r = 0; r < box_.height; r++)
        put(box_.top + r, box_.left - 1, frame_.vertical);
    bool bars = d_.kind == chart_kind::bar || d_.kind == chart_kind::histogram;
    for (int i = 0; i < y_.ticks(); i++) {
        // A bar's top is the cell its last eighth fills; a line's the cell of its dot.
        int line = box_.top + dot_row(y_.tick(i)) / 4;
        if (bars) {
            // Rounds up to the bar's top cell. Example: height 10 and 20 eighths gives 3 rows and
            // line top + 7; zero still lands on the bottom line through std::max(rows, 1).
            int rows = (bar_eighths(y_.tick(i)) + 7) / 8;
            line = box_.top + box_.height - std::max(rows, 1);
        }
        const std::string &text = labels[static_cast<size_t>(i)];
        // Right-aligned against the axis; place_plot made the left margin wide enough for every
        // label.
        put(line, box_.left - 1 - width_of(text), text);
        put(line, box_.left - 1, frame_.y_tick);
    }
}

void layout::draw_x_axis() {
    int line = box_.top + box_.height;
    put(line, box_.left - 1, frame_.corner);
    for (int c = 0; c < box_.width; c++)
        put(line, box_.left + c, frame_.horizontal);
}

// A label under the plot centred on a cell when it clears the one before it.
void layout::x_label(int cell, const std::string &text, int &free_from) {
    // The clamp keeps the label inside the picture; a label starting before free_from is dropped
    // with its tick, and one space is kept after each label placed. Example: left 6, cell 10,
    // width 4 gives start 14 and then free_from 19.
    int width = width_of(text);
    int start = std::clamp(box_.left + cell - width / 2, 0, std::max(pic_.cols - width, 0));
    if (start < free_from || start + width > pic_.cols) return;
    put(box_.top + box_.height, box_.left + cell, frame_.x_tick);
    put(box_.top + box_.height + 1, start, text);
    free_from = start + width + 1;
}

void layout::x_ticks_by_scale(const chart_scale &x, double lo, double hi, int column) {
    int free_from = 0;
    for (int i = 0; i < x.ticks(); i++) {
        double t = x.tick(i);
        // Ticks of the nice scale can fall outside the data's span; only those inside get labels.
        if (t < lo || t > hi) continue;
        // Halving each term keeps hi - lo finite when the ends are near the largest doubles; equal
        // ends put the tick in the middle.
        double f = hi > lo ? (t / 2 - lo / 2) / (hi / 2 - lo / 2) : 0.5;
        // The same dot column a scatter point takes, halved to its cell. Example: width 10 and f =
        // 0.5 give lround(9.5) = 10, which is cell 5.
        int cell = static_cast<int>(std::lround(f * (box_.width * 2 - 1))) / 2;
        x_label(cell, tick_text(t, column), free_from);
    }
}

// Points named by the first column's labels, or else by their rows.
void layout::x_ticks_by_points(size_t points, bool bars, int groups) {
    int free_from = 0;
    // The points are taken to end at the range's last row, so point i is row first_row + i when no
    // label names it.
    int first_row = d_.box.r2 - static_cast<int>(points) + 1;
    // At most one point a cell can have its label: the others are not looked at.
    size_t stride = std::max<size_t>(1, (points + static_cast<size_t>(box_.width) - 1) /
                                            static_cast<size_t>(box_.width));
    for (size_t i = 0; i < points; i += stride) {
        int cell;
        if (bars) {
            // The same grouping draw_bars uses; the loop runs only when points > 0, so groups is
            // at least 1 there.
            size_t group = i * static_cast<size_t>(groups) / points;
            int group_width = box_.width / groups;
            cell = static_cast<int>(group) * group_width + group_width / 2;
        } else {
            // Halved to the cell that holds the point's dot column.
            cell = point_column(i, points, box_.width * 2) / 2;
        }
        std::string text = i < d_.x_labels.size() ? d_.x_labels[i]
                                                  : std::to_string(first_row + static_cast<int>(i));
        x_label(cell, text, free_from);
    }
}

void layout::copy_canvas(const dot_canvas &canvas) {
    for (int r = 0; r < box_.height; r++)
        for (int c = 0; c < box_.width; c++) {
            size_t i = static_cast<size_t>(r * box_.width + c);
            if (canvas.bits[i] == 0) continue;
            // Taken from owner, so a shared cell shows the last series that set a dot in it.
            int s = canvas.owner[i];
            std::string glyph;
            if (!style_.unicode)
                glyph = plain_mark(s);
            else if (style_.colour || s == 0)
                glyph = utf8_of(0x2800 + canvas.bits[i]);
            else
                glyph = plain_mark(s - 1);
            pic_.at(box_.top + r, box_.left + c) = chart_glyph{glyph, s};
        }
}

// Each series is reduced to one entry per dot column; a used column draws a vertical stroke from
// its high to its low dot, and a joined column first draws a segment from the last value of the
// previous used column to its own first.
void layout::draw_lines() {
    dot_canvas canvas(box_.width, box_.height);
    int columns = box_.width * 2;
    for (size_t s = 0; s < d_.series.size(); s++) {
        const std::vector<double> &v = d_.series[s].values;
        std::vector<dot_column> reduced = reduce_series(v.data(), v.size(), columns);
        // previous restarts at -1 for every series, so no series is joined to another.
        int series = static_cast<int>(s), previous = -1;
        for (int x = 0; x < columns; x++) {
            const dot_column &c = reduced[static_cast<size_t>(x)];
            if (!c.any) continue;
            if (c.joined && previous >= 0)
                canvas.line(previous, dot_row(reduced[static_cast<size_t>(previous)].last), x,
                            dot_row(c.first), series);
            canvas.line(x, dot_row(c.high), x, dot_row(c.low), series);
            previous = x;
        }
    }
    copy_canvas(canvas);
}

void layout::draw_scatter() {
    dot_canvas canvas(box_.width, box_.height);
    int columns = box_.width * 2;
    double lo = 0, hi = 0;
    chart_scale x;
    bool by_x = !d_.x.empty();
    // With x values given, dots and ticks share the span of a nice scale over their extent; if no
    // x value is finite the function returns and the plot stays empty.
    if (by_x) {
        chart_series xs;
        xs.values = d_.x;
        if (!series_extent({xs}, &lo, &hi)) return;
        x = nice_scale(lo, hi, std::max(2, box_.width / 10));
        lo = x.lowest();
        hi = x.highest();
        x_ticks_by_scale(x, lo, hi, d_.x_column);
    } else if (!d_.series.empty()) {
        x_ticks_by_points(d_.series.front().values.size(), false, 0);
    }
    for (size_t s = 0; s < d_.series.size(); s++) {
        const std::vector<double> &v = d_.series[s].values;
        for (size_t i = 0; i < v.size(); i++) {
            if (!std::isfinite(v[i]) || (by_x && !std::isfinite(d_.x[i]))) continue;
            // Example with 20 dot columns: a fraction of 0.5 gives lround(9.5) = 10.
            int column = by_x ? static_cast<int>(std::lround(
                                    std::clamp(x.place(d_.x[i]), 0.0, 1.0) * (columns - 1)))
                              : point_column(i, v.size(), columns);
            canvas.set(column, dot_row(v[i]), static_cast<int>(s));
        }
    }
    copy_canvas(canvas);
}

// One cell of a bar: `covered` eighths of it, from the bottom (or from the top when the bar
// hangs below zero).
void layout::draw_bar_cell(int x, int row, int covered, bool downward, int series) {
    if (covered <= 0) return;
    std::string glyph;
    if (!style_.unicode) {
        // Plain characters cannot show part of a cell: a cell less than half covered is left
        // blank, and any other is filled whole.
        if (covered < 4) return;
        glyph = std::string(1, plain_fills[series % 5]);
    } else if (!style_.colour && series > 0) {
        if (covered < 4) return;
        glyph = shade_fills[series % 4];
    } else if (downward) {
        // A bar below zero hangs from the top of its cell: full, upper half, or upper eighth.
        glyph = covered >= 8 ? "█" : covered >= 4 ? "▀" : "▔";
    } else {
        glyph = lower_eighths[std::min(covered, 8)];
    }
    // row counts from the bottom of the plot, so it is flipped to a picture line here.
    pic_.at(box_.top + box_.height - 1 - row, box_.left + x) = chart_glyph{glyph, series};
}

void layout::draw_bar(int x, int width, double value, int series) {
    if (!std::isfinite(value)) return;
    // The base is zero clamped into the scale, so bars start at the bottom when every value is
    // above zero.
    int base = bar_eighths(std::clamp(0.0, y_.lowest(), y_.highest()));
    int end = bar_eighths(value);
    bool downward = end < base;
    int from = std::min(base, end), to = std::max(base, end);
    for (int row = 0; row < box_.height; row++) {
        // Eighths of this row that the bar covers. Example: base 0 and end 20 give 8 for rows 0
        // and 1, 4 for row 2 and a negative count, skipped, above that.
        int covered = std::min(to, row * 8 + 8) - std::max(from, row * 8);
        for (int k = 0; k < width; k++)
            draw_bar_cell(x + k, row, covered, downward, series);
    }
}

// One group of bars a point (a row of the range), a bar a series. More points than the plot
// has room for are put together, each group showing its value farthest from zero.
void layout::draw_bars() {
    if (d_.series.empty()) return;
    int series_count = static_cast<int>(d_.series.size());
    size_t points = d_.series.front().values.size();
    // Example: width 74, 3 series and 10 points give 10 groups of 7 cells and bars 2 wide, with
    // one cell free in each group.
    int groups = static_cast<int>(
        std::min(points, static_cast<size_t>(std::max(1, box_.width / series_count))));
    int group_width = box_.width / groups;
    int bar_width =
        std::max(1, (group_width - (group_width > series_count ? 1 : 0)) / series_count);
    for (int s = 0; s < series_count; s++) {
        const std::vector<double> &v = d_.series[static_cast<size_t>(s)].values;
        std::vector<double> shown(static_cast<size_t>(groups), NAN);
        for (size_t i = 0; i < points; i++) {
            double &g = shown[i * static_cast<size_t>(groups) / points];
            // The negated test is also true while g is still NaN, so the first finite value always
            // takes the group; ties keep the earlier value, and a group with no finite value stays
            // NaN, which draw_bar skips.
            if (std::isfinite(v[i]) && !(std::fabs(g) >= std::fabs(v[i]))) g = v[i];
        }
        for (int g = 0; g < groups; g++) {
            int x = g * group_width + s * bar_width;
            if (x < box_.width)
                draw_bar(x, std::min(bar_width, box_.width - x), shown[static_cast<size_t>(g)], s);
        }
    }
    x_ticks_by_points(points, true, groups);
}

void layout::draw_histogram() {
    const chart_bins &bins = bins_;
    int count = static_cast<int>(bins.counts.size());
    for (int i = 0; i < count; i++) {
        // Integer division shares the width out so bins differ by at most one cell; a bin whose
        // span comes to zero cells draws nothing.
        int from = i * box_.width / count, to = (i + 1) * box_.width / count;
        draw_bar(from, to - from, static_cast<double>(bins.counts[static_cast<size_t>(i)]), 0);
    }
    double hi = bins.low + bins.width * count;
    if (!std::isfinite(hi)) hi = bins.low / 2 + bins.width / 2 * count;
    int column = d_.series.empty() ? -1 : d_.series.front().column;
    x_ticks_by_scale(nice_scale(bins.low, hi, std::max(2, box_.width / 10)), bins.low, hi, column);
}

void layout::draw() {
    put(0, 0, chart_title(d_));
    bool legend = d_.kind != chart_kind::histogram && pic_.lines >= 8;
    if (legend) draw_legend(1);
    double lo = 0, hi = 0;
    if (d_.kind == chart_kind::histogram) {
        std::vector<double> all;
        for (const chart_series &s : d_.series)
            all.insert(all.end(), s.values.begin(), s.values.end());
        // As many bins as the plot has cells at most: its width is known only once the
        // count's ticks are, which take a few columns of a wide room.
        bins_ = histogram_bins(all, std::max(1, pic_.cols - 8));
        for (long c : bins_.counts)
            hi = std::max(hi, static_cast<double>(c));
    } else if (series_extent(d_.series, &lo, &hi) && d_.kind == chart_kind::bar) {
        // A bar chart's scale always includes zero, so every bar grows from the zero line.
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    int top = legend ? 2 : 1;
    int height = pic_.lines - 2 - top;
    // Example: 25 lines with a legend leave height 21, so at most 11 ticks; 10 lines leave 6, so
    // at most 4.
    int most = std::clamp(height / 2 + 1, 2, 11);
    y_ = d_.kind == chart_kind::histogram ? count_scale(hi, most) : nice_scale(lo, hi, most);
    int y_column =
        d_.kind == chart_kind::histogram || d_.series.empty() ? -1 : d_.series.front().column;
    std::vector<std::string> labels;
    for (int i = 0; i < y_.ticks(); i++)
        labels.push_back(d_.kind == chart_kind::histogram ? tick_text(y_.tick(i), -1)
                                                          : tick_text(y_.tick(i), y_column));
    // The labels are built first because their width decides where the plot starts.
    if (!place_plot(top, labels)) {
        if (pic_.lines > 1) put(1, 0, "Too small for a chart");
        return;
    }
    draw_y_axis(labels);
    draw_x_axis();
    switch (d_.kind) {
    case chart_kind::line:
        draw_lines();
        // A line chart's x labels are placed after its dots, one per point that gets a cell.
        x_ticks_by_points(d_.series.empty() ? 0 : d_.series.front().values.size(), false, 0);
        break;
    case chart_kind::scatter: draw_scatter(); break;
    case chart_kind::bar: draw_bars(); break;
    case chart_kind::histogram: draw_histogram(); break;
    }
}

} // namespace

std::string chart_title(const chart_data &d) {
    return std::string(range_name(d.box.r1, d.box.c1, d.box.r2, d.box.c2)) + " " +
           chart_kind_word(d.kind);
}

chart_picture lay_out_chart(const chart_data &d, int cols, int lines, const chart_style &style) {
    // Negative sizes become zero; such a picture has no cells and nothing is drawn on it.
    layout l(d, std::max(cols, 0), std::max(lines, 0), style);
    if (cols > 0 && lines > 0) l.draw();
    return l.take();
}
