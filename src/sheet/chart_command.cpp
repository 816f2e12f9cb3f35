// Reads the words of the chart command, checks the range has something to draw, and opens the
// chart or writes its SVG file. The words are read here rather than by the grammar, since the
// kinds are no words of expressions.
#include "sheet/chart_command.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "chart/svg.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/chart_state.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "sheet/lexer.h"
#include "sheet/sheet_file.h"

namespace {

struct chart_request {
    area box{};
    chart_kind kind = chart_kind::line;
    chart_view view = chart_view::full;
    std::string file;
    bool has_file = false;
};

void skip_blanks(const char *&p) {
    while (*p == ' ' || *p == '\t')
        p++;
    // A range hint the command keys write is no word.
    if (*p == '[') {
        const char *close = strchr(p, ']');
        p = close != nullptr ? close + 1 : p + strlen(p);
        skip_blanks(p);
    }
}

// A cell written as the language writes it: column letters (one or two), row digits, either
// fixed with "$".
bool read_cell(const char *&p, int *row, int *col) {
    const char *q = p;
    if (*q == '$') q++;
    int letters = 0;
    while (isalpha(static_cast<unsigned char>(q[letters])))
        letters++;
    if (letters < 1 || letters > 2) return false;
    int column = column_value(q, letters);
    q += letters;
    if (*q == '$') q++;
    if (!isdigit(static_cast<unsigned char>(*q))) return false;
    long r = 0;
    while (isdigit(static_cast<unsigned char>(*q))) {
        r = r * 10 + (*q - '0');
        if (r >= MAX_ROWS) return false;
        q++;
    }
    if (column < 0 || column >= MAX_COLS) return false;
    *row = static_cast<int>(r);
    *col = column;
    p = q;
    return true;
}

// A range "A0:B9" or a defined name.
bool read_range(const char *&p, area *box) {
    int r1, c1, r2, c2;
    const char *q = p;
    if (read_cell(q, &r1, &c1)) {
        r2 = r1;
        c2 = c1;
        if (*q == ':' && !read_cell(++q, &r2, &c2)) return false;
        *box = sorted_area(r1, c1, r2, c2);
        p = q;
        return true;
    }
    int length = 0;
    while (isalnum(static_cast<unsigned char>(p[length])) || p[length] == '_')
        length++;
    const named_range *n = length > 0 ? find_name(p, length) : nullptr;
    if (n == nullptr) return false;
    *box = sorted_area(n->from.target, n->to.target);
    p += length;
    return true;
}

int word_length(const char *p) {
    int n = 0;
    while (p[n] != '\0' && p[n] != ' ' && p[n] != '\t')
        n++;
    return n;
}

bool is_word(const char *p, int length, const char *word) {
    return static_cast<int>(strlen(word)) == length &&
           strncasecmp(p, word, static_cast<size_t>(length)) == 0;
}

// The words after the range: a kind, below, a quoted file name, each at most once.
bool read_options(const char *p, chart_request &req) {
    bool kind_given = false;
    for (skip_blanks(p); *p != '\0'; skip_blanks(p)) {
        int length = word_length(p);
        if (*p == '"' && !req.has_file) {
            const char *end = strchr(p + 1, '"');
            if (end == nullptr) end = p + strlen(p);
            req.file.assign(p + 1, end);
            req.has_file = true;
            p = *end == '"' ? end + 1 : end;
        } else if (!kind_given && chart_kind_named(p, static_cast<size_t>(length), &req.kind)) {
            kind_given = true;
            p += length;
        } else if (req.view == chart_view::full && is_word(p, length, "below")) {
            req.view = chart_view::below;
            p += length;
        } else {
            show_message("Not a word of chart: %.*s (kinds: line, bar, scatter, histogram)", length,
                         p);
            return false;
        }
    }
    return true;
}

bool write_svg(const chart_data &d, const std::string &name) {
    if (!allowed_while_reading()) return false;
    FILE *f = fopen(name.c_str(), "w");
    if (f == nullptr) {
        show_message("Cannot write \"%s\": %s", name.c_str(), strerror(errno));
        return false;
    }
    std::string svg = chart_svg(d);
    bool ok = fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        show_message("Cannot write \"%s\": %s", name.c_str(), strerror(errno));
        return false;
    }
    show_status("Chart written to \"%s\"", name.c_str());
    return true;
}

void run(const char *words) {
    const char *p = words;
    skip_blanks(p);
    if (is_word(p, word_length(p), "off")) {
        const char *rest = p + 3;
        skip_blanks(rest);
        if (*rest != '\0') {
            show_message("Nothing follows chart off");
            return;
        }
        close_chart();
        return;
    }
    chart_request req;
    if (!read_range(p, &req.box)) {
        show_message(
            "Chart of what? chart A0:B9 [line|bar|scatter|histogram] [below] [\"file.svg\"]");
        return;
    }
    if (!read_options(p, req)) return;
    bool one_cell = req.box.r1 == req.box.r2 && req.box.c1 == req.box.c2;
    const char *name = one_cell ? cell_name(req.box.r1, req.box.c1)
                                : range_name(req.box.r1, req.box.c1, req.box.r2, req.box.c2);
    if (one_cell) {
        show_message("A chart needs more than one cell: %s", name);
        return;
    }
    chart_data d = read_chart_data(req.box, req.kind);
    // A sheet being read may not have its values yet: its chart opens as it was saved.
    if (d.numbers == 0 && !(reading_file && !req.has_file)) {
        show_message("No numbers to chart in %s", name);
        return;
    }
    if (req.has_file) {
        write_svg(d, req.file);
        return;
    }
    show_chart(req.box, req.kind, req.view);
    if (d.errors > 0)
        show_status("Chart of %s: %ld cell%s in error left out", name, d.errors,
                    d.errors == 1 ? "" : "s");
}

} // namespace

void run_chart_command(char *words) {
    run(words);
    velaxfree(words);
}
