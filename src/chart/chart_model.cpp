// The numbers of a chart: series read from a range, round scales, histogram bins and the
// reduction of a series to columns of dots.
#include "chart/chart_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "io/numfmt.h"
#include "model/cell_table.h"
#include "model/globals.h"

namespace {

bool is_text(const cell *p) {
    return p != nullptr && !(p->flags & HAS_VALUE) && p->label != nullptr;
}

bool is_number(const cell *p) {
    return p != nullptr && (p->flags & HAS_VALUE) && p->error_kind == NO_ERROR;
}

// A first row of labels with no numbers names the series.
bool has_header_row(const area &b) {
    if (b.r1 == b.r2) return false;
    bool text = false;
    cell scratch;
    for (int c = b.c1; c <= b.c2; c++) {
        const cell *p = cell_view(b.r1, c, scratch);
        if (is_number(p)) return false;
        text = text || is_text(p);
    }
    return text;
}

// A first column of dates, or of labels with no numbers, labels the points.
bool has_label_column(const area &b, int first_row) {
    if (b.c1 == b.c2) return false;
    if (column_format_kind[b.c1] == DATE_FORMAT) return true;
    bool text = false;
    cell scratch;
    for (int r = first_row; r <= b.r2; r++) {
        const cell *p = cell_view(r, b.c1, scratch);
        if (is_number(p)) return false;
        text = text || is_text(p);
    }
    return text;
}

std::string label_text(const cell *p, int column) {
    if (p == nullptr) return "";
    if (p->flags & HAS_VALUE) return tick_text(p->value, column);
    return p->label != nullptr ? p->label : "";
}

// Three ways a cell counts: a number that is drawn, a cell in error, anything else a gap.
double point_value(const cell *p, long &errors) {
    if (p == nullptr || !(p->flags & HAS_VALUE)) return NAN;
    if (p->error_kind != NO_ERROR) {
        errors++;
        return NAN;
    }
    return std::isfinite(p->value) ? p->value : NAN;
}

} // namespace

chart_data read_chart_data(area box, chart_kind kind) {
    chart_data d;
    d.kind = kind;
    clip_to_used(box.r1, box.c1, box.r2, box.c2);
    d.box = box;
    if (box.r1 > box.r2 || box.c1 > box.c2) return d;
    bool header = has_header_row(box);
    int first_row = header ? box.r1 + 1 : box.r1;
    bool labels = has_label_column(box, first_row);
    int first_col = labels ? box.c1 + 1 : box.c1;
    size_t points = static_cast<size_t>(box.r2 - first_row + 1);
    cell scratch;
    if (labels) {
        d.x_column = box.c1;
        d.x_labels.reserve(points);
        for (int r = first_row; r <= box.r2; r++)
            d.x_labels.push_back(label_text(cell_view(r, box.c1, scratch), box.c1));
    }
    for (int c = first_col; c <= box.c2; c++) {
        chart_series s;
        s.column = c;
        s.name = header ? label_text(cell_view(box.r1, c, scratch), c) : "";
        if (s.name.empty()) s.name = column_name(c);
        s.values.assign(points, NAN);
        d.series.push_back(std::move(s));
    }
    if (d.series.empty()) return d;
    for_each_cell_view(first_row, first_col, box.r2, box.c2, [&](const cell *p) {
        double v = point_value(p, d.errors);
        d.series[static_cast<size_t>(p->column() - first_col)]
            .values[static_cast<size_t>(p->row() - first_row)] = v;
    });
    // A scatter's first column of numbers is its x; one column alone is drawn against the rows.
    if (kind == chart_kind::scatter && d.series.size() > 1) {
        d.x = std::move(d.series.front().values);
        d.x_column = d.series.front().column;
        d.series.erase(d.series.begin());
    }
    for (const chart_series &s : d.series)
        for (size_t i = 0; i < s.values.size(); i++)
            if (std::isfinite(s.values[i]) && (d.x.empty() || std::isfinite(d.x[i]))) d.numbers++;
    return d;
}

namespace {

bool filled(int row, int col) {
    cell scratch;
    const cell *p = cell_view(row, col, scratch);
    return p != nullptr && ((p->flags & HAS_VALUE) || p->label != nullptr);
}

bool any_filled(int r1, int c1, int r2, int c2) {
    for (int r = r1; r <= r2; r++)
        for (int c = c1; c <= c2; c++)
            if (filled(r, c)) return true;
    return false;
}

} // namespace

area block_around(int row, int col) {
    area b{row, col, row, col};
    // Rows are grown first as far as they go, then a column on either side: a tall block costs
    // its rows once for each column it gains.
    for (bool grew = true; grew;) {
        int left = std::max(b.c1 - 1, 0), right = std::min(b.c2 + 1, max_used_col);
        while (b.r1 > 0 && any_filled(b.r1 - 1, left, b.r1 - 1, right))
            b.r1--;
        while (b.r2 < max_used_row && any_filled(b.r2 + 1, left, b.r2 + 1, right))
            b.r2++;
        grew = false;
        if (b.c1 > 0 && any_filled(b.r1, b.c1 - 1, b.r2, b.c1 - 1)) {
            b.c1--;
            grew = true;
        }
        if (b.c2 < max_used_col && any_filled(b.r1, b.c2 + 1, b.r2, b.c2 + 1)) {
            b.c2++;
            grew = true;
        }
    }
    return b;
}

double chart_scale::place(double v) const {
    double span = last - first;
    return span > 0 ? (v / step - first) / span : 0.5;
}

chart_scale nice_scale(double lo, double hi, int most) {
    if (most < 2) most = 2;
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return chart_scale{};
    // One value alone is shown from zero, or around it when it is zero.
    if (lo == hi) {
        if (lo == 0) {
            lo = -1;
            hi = 1;
        } else if (lo > 0) {
            lo = 0;
        } else {
            hi = 0;
        }
    }
    // Halves first: the width of -1e308 to 1e308 is no double, half of it is.
    double raw = (hi / 2 - lo / 2) / (most - 1) * 2;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power * 10;
    for (double f : {1.0, 2.0, 5.0})
        if (raw <= f * power) {
            step = f * power;
            break;
        }
    if (!std::isfinite(step) || step <= 0) step = raw;
    // Values a few of the smallest doubles apart have a width whose half is no double: the step
    // is the width itself, or the smallest double, never 0.
    if (!(step > 0)) step = std::max(hi - lo, std::numeric_limits<double>::denorm_min());
    chart_scale s;
    s.step = step;
    s.first = std::floor(lo / step);
    s.last = std::ceil(hi / step);
    if (s.last == s.first) s.last = s.first + 1;
    // Round ticks past the largest doubles would be infinite: the scale stops at the last
    // finite one, and values beyond it are drawn at the edge.
    while (!std::isfinite(s.highest()) && s.last > s.first + 1)
        s.last--;
    while (!std::isfinite(s.lowest()) && s.first < s.last - 1)
        s.first++;
    return s;
}

chart_scale count_scale(double greatest, int most) {
    chart_scale s = nice_scale(0, greatest, most);
    if (s.step >= 1) return s;
    s.step = 1;
    s.first = 0;
    s.last = std::max(1.0, std::ceil(greatest));
    return s;
}

chart_bins histogram_bins(const std::vector<double> &values, int most) {
    std::vector<double> v;
    v.reserve(values.size());
    for (double x : values)
        if (std::isfinite(x)) v.push_back(x);
    chart_bins b;
    if (v.empty()) return b;
    if (most < 1) most = 1;
    auto [least, greatest] = std::minmax_element(v.begin(), v.end());
    double lo = *least, hi = *greatest;
    double n = static_cast<double>(v.size());
    double half_span = hi / 2 - lo / 2;
    // As numpy's "auto": the narrower of the Freedman-Diaconis and the Sturges bins. The
    // quartiles are found without sorting, for a million values.
    double sturges = std::ceil(std::log2(n)) + 1;
    double count = sturges;
    auto quartile = [&v](size_t at) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
        return v[at];
    };
    double q3 = quartile(static_cast<size_t>(0.75 * (n - 1)));
    double iqr = q3 - quartile(static_cast<size_t>(0.25 * (n - 1)));
    if (iqr > 0 && std::isfinite(iqr)) {
        double fd = std::ceil(half_span / (iqr / std::cbrt(n)));
        if (std::isfinite(fd) && fd > count) count = fd;
    }
    if (half_span == 0) count = 1;
    if (count > most) count = most;
    if (count < 1) count = 1;
    int bins = static_cast<int>(count);
    b.low = lo;
    b.width = half_span > 0 ? half_span / bins * 2 : 1;
    b.counts.assign(static_cast<size_t>(bins), 0);
    for (double x : v) {
        // In halves again, for ranges as wide as the doubles.
        double at = half_span > 0 ? (x / 2 - lo / 2) / (half_span / bins) : 0;
        int i = static_cast<int>(at);
        b.counts[static_cast<size_t>(std::clamp(i, 0, bins - 1))]++;
    }
    return b;
}

int point_column(size_t i, size_t count, int columns) {
    if (count <= 1 || columns <= 1) return 0;
    if (count <= static_cast<size_t>(columns))
        return static_cast<int>((i * static_cast<size_t>(columns - 1) + (count - 1) / 2) /
                                (count - 1));
    return static_cast<int>(i * static_cast<size_t>(columns) / count);
}

std::vector<dot_column> reduce_series(const double *values, size_t count, int columns) {
    std::vector<dot_column> out(static_cast<size_t>(columns > 0 ? columns : 0));
    if (out.empty()) return out;
    bool gap = true; // nothing drawn yet, or a gap since the last point
    for (size_t i = 0; i < count; i++) {
        double v = values[i];
        if (!std::isfinite(v)) {
            gap = true;
            continue;
        }
        dot_column &c = out[static_cast<size_t>(point_column(i, count, columns))];
        if (!c.any) {
            c.first = c.low = c.high = v;
            c.any = true;
            c.joined = !gap;
        } else {
            c.low = std::min(c.low, v);
            c.high = std::max(c.high, v);
        }
        c.last = v;
        gap = false;
    }
    return out;
}

bool series_extent(const std::vector<chart_series> &series, double *lo, double *hi) {
    bool any = false;
    for (const chart_series &s : series)
        for (double v : s.values) {
            if (!std::isfinite(v)) continue;
            if (!any || v < *lo) *lo = v;
            if (!any || v > *hi) *hi = v;
            any = true;
        }
    return any;
}

std::string tick_text(double value, int column) {
    char buf[64];
    bool fits = column >= 0 && column < table_cols &&
                format_column_value(column_format_kind[column], column_width[column],
                                    column_precision[column], value, buf, sizeof buf);
    if (fits && strchr(buf, '*') == nullptr) {
        const char *p = buf;
        while (*p == ' ')
            p++;
        std::string text = p;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (!text.empty()) return text;
    }
    snprintf(buf, sizeof buf, "%.6g", value);
    return buf;
}
