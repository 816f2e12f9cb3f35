// The styles of table output (the T key and the tbl command): one row each, holding the word
// that names the style in `set tblstyle = word` and on the options line, and the suffix of the
// default output file.
//
// To add a style: append its value to table_style (the values are saved in data files, so
// never renumber), add its row to table_styles in table_style.cpp, and give the table output
// in io/listing.cpp its header, row and trailer (a delimited style needs none: its row names
// the separator). The lexer, the set command, the options line
// and the default file names learn it from the row; the S key's hint (ui/prompt_keys.cpp)
// and the help screen list the words in their own text.
#pragma once

enum table_style {
    STYLE_NONE,   // colon-separated cells
    STYLE_TBL,    // tbl
    STYLE_LATEX,  // LaTeX tabular
    STYLE_TEX,    // plain TeX alignment
    STYLE_SLATEX, // LaTeX with the special characters of SLaTeX
    STYLE_FRAME,  // FrameMaker interchange document
    STYLE_CSV,    // comma-separated values only
    STYLE_TSV,    // tab-separated values only
};

struct table_style_def {
    const char *word;   // "0" for the style without a word
    const char *suffix; // of the default output file; empty when the style has no default name
    bool tex_family;    // cells are separated by & and TeX's special characters are escaped
    char delimiter;     // a delimited file of values (io/delimited.h) with this separator; 0 else
};

// The row of a style value; null for a number that names no style (the option accepts any).
const table_style_def *find_table_style(int style);

// Whether the style is one of the TeX family; false for a number that names no style.
bool table_style_is_tex(int style);

// The style whose word is the given text of length letters, compared by same_word; -1 if none.
int table_style_named(const char *text, int length,
                      bool (*same_word)(const char *word, const char *text, int length));
