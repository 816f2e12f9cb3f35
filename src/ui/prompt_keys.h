// The sheet keys that open a command line: each writes the beginning of a command into the
// line editor, fills in what it knows (the cursor cell, its format, the columns of a count,
// the macro directory) and may show a hint. The key loop consults this table before its
// other keys (keyloop.h), and the help screens draw the keys' lines from it.
//
// To add such a key: add its row to prompt_keys in prompt_keys.cpp: the key, the line start
// (a printf format whose %s take what the fill gives), the fill, whether a locked cursor cell
// refuses the key, the hint and its line on the help screens. A new kind of fill or hint is
// one more enum value and one more case where the rows are applied.
#pragma once
#include <cstddef>

#include "ui/help.h"

// What the line start's %s receive, and how the line is opened.
enum class prompt_fill {
    nothing,
    cell_name,       // the cursor cell's name
    cell_format,     // its name and its own format, which is opened for editing when it has one
    columns,         // the cursor column, or the count of columns from it: "s" and "A:C"
    macro_directory, // the macro directory and a slash, when one is set
    value_formula,   // the cell's number or formula as a let line, opened for editing
    text_formula,    // its label or string formula as a label line, opened for editing
    block,           // the block of filled cells around the cursor, as a range
    sort_block,      // the rows of that block below a title row, and the cursor column as key
};

// The message shown with the line.
enum class prompt_hint {
    none,
    default_file,  // the current file, read when no name is typed
    default_path,  // the current file, written when no name is typed
    listing_file,  // the default listing name
    table_file,    // the default table name in the current style
    option_words,  // the words set takes
    column_format, // the cursor column's format
    chart_kinds,   // the words chart takes
};

struct prompt_key {
    int key;
    const char *line_start;
    prompt_fill fill;
    bool refused_on_locked; // the key acts on the cursor cell, which a lock keeps
    prompt_hint hint;
    key_help help;
};

extern const prompt_key prompt_keys[];
extern const size_t prompt_key_count;

// The row of the key, or null.
const prompt_key *find_prompt_key(int key);
// Opens the command line of the key when the table has a row for it; false otherwise. The
// count typed before the key may widen what is filled in.
bool open_prompt_key(int key, int count);
