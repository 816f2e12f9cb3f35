// The chart fuzz target's input: bytes make a small sheet of awkward cells (numbers of any
// bits, infinities, the largest doubles, labels, errors) in a range that may reach the last
// column, and a room of any size; the chart of every kind is laid out for it in every style and
// written as SVG. Shared with the test that runs random inputs through it in the plain build.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "chart/chart_layout.h"
#include "chart/svg.h"
#include "model/cell_table.h"
#include "model/text_width.h"

namespace {

struct byte_reader {
    const uint8_t *data;
    size_t size, at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    bool more() const { return at < size; }
    double any_double() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; i++)
            bits = bits << 8 | next();
        double v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
};

void fill_cell(cell *c, byte_reader &in) {
    static const double awkward[] = {1e308, -1e308, 5e-324, -0.0, 1e15, 0.1};
    uint8_t how = in.next();
    switch (how % 8) {
    case 0: return;
    case 1: set_label(c, how & 8 ? "jan" : "\x1b[2J\xff", alignment::left); return;
    case 2: c->value = in.any_double(); break;
    case 3: c->error_kind = ERROR; break;
    case 4: c->value = awkward[how / 8 % 6]; break;
    case 5: c->value = how & 8 ? INFINITY : -INFINITY; break;
    default: c->value = static_cast<int8_t>(in.next()); break;
    }
    c->flags |= HAS_VALUE | CHANGED;
}

// Returns false when the picture is not the room's size, holds a glyph that is not one
// character of UTF-8 (or the empty right half of a wide one) or, in ASCII, a line or block
// character; or when the SVG is cut short.
bool chart_from_bytes(const uint8_t *data, size_t size) {
    byte_reader in{data, size};
    chart_kind kind = static_cast<chart_kind>(in.next() % 4);
    int cols = in.next() % 160, lines = in.next() % 70;
    int r1 = in.next() % 8, c1 = in.next() % 8;
    bool last_column = in.next() & 1;
    int r2 = r1 + in.next() % 40, c2 = last_column ? MAX_COLS - 1 : c1 + in.next() % 6;
    for (int r = r1; r <= r2 && in.more(); r++)
        for (int c = c1; c <= c2 && c < c1 + 6 && in.more(); c++)
            fill_cell(cell_at(r, c), in);
    if (last_column) fill_cell(cell_at(r2, MAX_COLS - 1), in);
    chart_data d = read_chart_data(area{r1, c1, r2, c2}, kind);
    for (chart_style style :
         {chart_style{true, true}, chart_style{true, false}, chart_style{false, false}}) {
        chart_picture pic = lay_out_chart(d, cols, lines, style);
        if (pic.cells.size() != static_cast<size_t>(cols * lines)) return false;
        for (const chart_glyph &g : pic.cells) {
            if (g.text.empty()) continue;
            text_char ch = next_char(g.text.data(), g.text.size());
            if (!ch.valid || static_cast<size_t>(ch.bytes) != g.text.size()) return false;
            bool drawing = (ch.code >= 0x2500 && ch.code <= 0x259F) ||
                           (ch.code >= 0x2800 && ch.code <= 0x28FF);
            if (!style.unicode && drawing) return false;
        }
    }
    return chart_svg(d).rfind("</svg>\n") != std::string::npos;
}

} // namespace
