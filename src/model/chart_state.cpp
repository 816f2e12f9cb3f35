// The chart on the screen and the line that brings it back when a sheet is read.
#include "model/chart_state.h"

#include <cstring>
#include <strings.h>

#include "model/names.h"

namespace {

struct kind_word {
    const char *word;
    chart_kind kind;
};

// The one list both lookups search. The word for a kind is its first row here, and the kind for a
// word is the first row whose word matches.
const kind_word kind_words[] = {
    {"line", chart_kind::line},
    {"bar", chart_kind::bar},
    {"scatter", chart_kind::scatter},
    {"histogram", chart_kind::histogram},
};

} // namespace

const char *chart_kind_word(chart_kind kind) {
    for (const kind_word &k : kind_words)
        if (k.kind == kind) return k.word;
    // Only a value that has no row in the table gets here. It is given the word of the default
    // kind.
    return "line";
}

// The word need not end in a NUL. It matches only at the table word's full length, ignoring case:
// "BAR" with length 3 gives bar, but "ba" or "barx" does not. *kind is left as it was when this
// returns false.
bool chart_kind_named(const char *word, size_t length, chart_kind *kind) {
    for (const kind_word &k : kind_words)
        if (strlen(k.word) == length && strncasecmp(k.word, word, length) == 0) {
            *kind = k.kind;
            return true;
        }
    return false;
}

chart_state shown_chart;

void show_chart(area box, chart_kind kind, chart_view view) {
    shown_chart.box = box;
    shown_chart.kind = kind;
    shown_chart.view = view;
    // The generation rises even when box, kind and view are unchanged, so every call makes the
    // view draw again.
    shown_chart.generation++;
}

void set_chart_view(chart_view view) {
    shown_chart.view = view;
    shown_chart.generation++;
}

void close_chart() {
    // A closed chart stays untouched, so its generation does not rise and nothing is redrawn.
    if (shown_chart.view == chart_view::closed) return;
    set_chart_view(chart_view::closed);
}

void reset_chart() {
    // The generation goes back to 0 along with everything else.
    shown_chart = chart_state{};
}

std::string saved_chart_line() {
    // A full-screen or closed chart is not saved, so only the below view yields a line.
    if (shown_chart.view != chart_view::below) return "";
    const area &b = shown_chart.box;
    return std::string("chart ") + range_name(b.r1, b.c1, b.r2, b.c2) + " " +
           chart_kind_word(shown_chart.kind) + " below";
}
