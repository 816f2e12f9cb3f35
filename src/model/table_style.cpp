// The table of table-output styles, indexed by their value.
#include "model/table_style.h"

namespace {

const table_style_def table_styles[] = {
    {"0", ".cln", false, 0},      // STYLE_NONE
    {"tbl", ".tbl", false, 0},    // STYLE_TBL
    {"latex", ".lat", true, 0},   // STYLE_LATEX
    {"tex", ".tex", true, 0},     // STYLE_TEX
    {"slatex", ".stx", true, 0},  // STYLE_SLATEX
    {"frame", "", false, 0},      // STYLE_FRAME: a document has no default name
    {"csv", ".csv", false, ','},  // STYLE_CSV
    {"tsv", ".tsv", false, '\t'}, // STYLE_TSV
};

constexpr int STYLE_COUNT = sizeof table_styles / sizeof table_styles[0];
static_assert(STYLE_COUNT == STYLE_TSV + 1, "one row per table_style value");

} // namespace

const table_style_def *find_table_style(int style) {
    return style >= 0 && style < STYLE_COUNT ? &table_styles[style] : nullptr;
}

bool table_style_is_tex(int style) {
    const table_style_def *s = find_table_style(style);
    return s != nullptr && s->tex_family;
}

int table_style_named(const char *text, int length,
                      bool (*same_word)(const char *word, const char *text, int length)) {
    // The style without a word is named only by its number.
    for (int s = STYLE_TBL; s < STYLE_COUNT; s++)
        if (same_word(table_styles[s].word, text, length)) return s;
    return -1;
}
