// Draws the chart the chart command opened: lays it out for the room it has and copies the
// picture to the terminal, each series in its colour. Its keys, while it fills the screen:
// V puts it under the sheet, q closes it.
#include "ui/chart_view.h"

#include <cstring>
#include <string>

#include "chart/chart_layout.h"
#include "model/cell_table.h"
#include "model/chart_state.h"
#include "model/globals.h"
#include "model/host.h"
#include "ui/keyloop.h"
#include "ui/screen.h"
#include "ui/term.h"

namespace {

constexpr int CHART_TOP = 2; // full screen: below the command and message lines
constexpr int KEY_ESCAPE = 27;

struct chart_view_state {
    long drawn_generation = -1;
    long seen_generation = 0;
    chart_view seen_view = chart_view::closed;
    int drawn_lines = 0, drawn_cols = 0;
    long draws = 0;
};
chart_view_state view;

int chart_top() {
    if (shown_chart.view == chart_view::full) return CHART_TOP;
    // Under the sheet: the lower half, leaving the sheet its frame and a few rows.
    int top = term_lines() / 2;
    return top < 5 ? 5 : top;
}

bool shown_by_sheet(int row, int col) {
    if (shown_chart.view != chart_view::below) return false;
    return row >= first_shown_row && row < first_shown_row + shown_rows && col >= first_shown_col &&
           col < first_shown_col + shown_cols && !row_hidden[row] && !column_hidden[col];
}

} // namespace

int sheet_screen_lines() {
    if (shown_chart.view != chart_view::below) return term_lines();
    int top = chart_top();
    return top < term_lines() ? top : term_lines();
}

bool chart_fills_screen() {
    return shown_chart.view == chart_view::full;
}

bool chart_moved() {
    if (view.seen_generation == shown_chart.generation) return false;
    view.seen_generation = shown_chart.generation;
    // The same chart again where it was (its range or kind changed) needs only itself drawn.
    bool moved = view.seen_view != shown_chart.view;
    view.seen_view = shown_chart.view;
    return moved;
}

bool chart_due(bool screen_redrawn) {
    if (shown_chart.view == chart_view::closed) return false;
    bool due = screen_redrawn || view.drawn_generation != shown_chart.generation ||
               view.drawn_lines != term_lines() || view.drawn_cols != term_cols();
    const area &b = shown_chart.box;
    for_each_record(b.r1, b.c1, b.r2, b.c2, [&due](cell *p) {
        if (!(p->flags & CHANGED)) return;
        due = true;
        if (!shown_by_sheet(p->row(), p->column())) p->flags &= ~CHANGED;
    });
    return due;
}

void draw_chart_view() {
    int top = chart_top(), lines = term_lines() - top;
    // The last column is left alone, so that nothing wraps or scrolls the screen.
    int cols = term_cols() - 1;
    view.drawn_generation = shown_chart.generation;
    view.drawn_lines = term_lines();
    view.drawn_cols = term_cols();
    view.draws++;
    if (lines <= 0 || cols <= 0) return;
    chart_style style{term_unicode(), term_has_colours()};
    chart_picture pic =
        lay_out_chart(read_chart_data(shown_chart.box, shown_chart.kind), cols, lines, style);
    term_standout(false);
    for (int line = 0; line < lines; line++) {
        term_move(top + line, 0);
        term_clrtoeol();
        int colour = 0;
        for (int col = 0; col < cols; col++) {
            const chart_glyph &g = pic.at(line, col);
            int want = g.series == CHART_TEXT ? 0 : 1 + g.series % 6;
            if (want != colour) term_colour(colour = want);
            if (!g.text.empty()) term_addstr(g.text.c_str());
        }
        term_colour(0);
    }
    if (shown_chart.view == chart_view::full) {
        term_move(0, 0);
        term_clrtoeol();
        std::string hint;
        const char *text = "Chart: V puts it under the sheet, q closes it";
        append_shown(hint, text, strlen(text), cols);
        term_addstr(hint.c_str());
    }
}

bool chart_view_key(int key) {
    if (!chart_fills_screen()) return false;
    switch (key) {
    case 'V': set_chart_view(chart_view::below); return true;
    case 'q':
    case 'Q':
    case KEY_ESCAPE:
    case ctrl('G'): close_chart(); return true;
    case ctrl('C'):
    case ctrl('L'): return false;
    default: show_message("V puts the chart under the sheet, q closes it"); return true;
    }
}

void enlarge_chart(int, int) {
    if (shown_chart.view == chart_view::closed) {
        show_message("No chart: C opens one for the block around the cursor");
        return;
    }
    set_chart_view(chart_view::full);
}

long chart_draw_count() {
    return view.draws;
}

void reset_chart_view() {
    view = chart_view_state{};
}
