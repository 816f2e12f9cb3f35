// The table of sheet keys that open a command line, and how a row is applied.
#include "ui/prompt_keys.h"

#include <cstring>

#include "edit/decompile.h"
#include "io/files.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "model/table_style.h"
#include "ui/keyloop.h"
#include "ui/line_editor.h"

namespace {

// What the line start's %s receive, and how the line is opened.
enum class prompt_fill {
    nothing,
    cell_name,     // the cursor cell's name
    cell_format,   // its name and its own format, which is opened for editing when it has one
    columns,       // the cursor column, or the count of columns from it: "s" and "A:C"
    macro_dir,     // the macro directory and a slash, when one is set
    value_formula, // the cell's number or formula as a let line, opened for editing
    text_formula,  // its label or string formula as a label line, opened for editing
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
};

struct prompt_key {
    int key;
    const char *line_start;
    prompt_fill fill;
    bool refused_on_locked; // the key acts on the cursor cell, which a lock keeps
    prompt_hint hint;
};

const prompt_key prompt_keys[] = {
    {'=', "let %s = ", prompt_fill::cell_name, true, prompt_hint::none},
    {'"', "label %s = \"", prompt_fill::cell_name, true, prompt_hint::none},
    {'<', "leftstring %s = \"", prompt_fill::cell_name, true, prompt_hint::none},
    {'>', "rightstring %s = \"", prompt_fill::cell_name, true, prompt_hint::none},
    {'e', nullptr, prompt_fill::value_formula, true, prompt_hint::none},
    {'E', nullptr, prompt_fill::text_formula, true, prompt_hint::none},
    {'F', "fmt [format] %s \"%s", prompt_fill::cell_format, false, prompt_hint::none},
    {'f', "format [for column%s] %s ", prompt_fill::columns, false, prompt_hint::column_format},
    {'g', "goto [v] ", prompt_fill::nothing, false, prompt_hint::none},
    {'G', "get [\"source\"] \"", prompt_fill::nothing, false, prompt_hint::default_file},
    {'P', "put [\"dest\" range] \"", prompt_fill::nothing, false, prompt_hint::default_path},
    {'M', "merge [\"source\"] \"", prompt_fill::nothing, false, prompt_hint::none},
    {'R', "merge [\"macro_file\"] \"%s", prompt_fill::macro_dir, false, prompt_hint::none},
    {'D', "mdir [\"macro_directory\"] \"", prompt_fill::nothing, false, prompt_hint::none},
    {'W', "write [\"dest\" range] \"", prompt_fill::nothing, false, prompt_hint::listing_file},
    {'T', "tbl [\"dest\" range] \"", prompt_fill::nothing, false, prompt_hint::table_file},
    {'S', "set ", prompt_fill::nothing, false, prompt_hint::option_words},
};

// e and E open the cursor cell's line for editing; a line the command line cannot hold whole
// is not opened, for entering a cut one would replace the cell by something else.
void open_cell_line(bool (*edit_line)(int, int), const char *too_long) {
    if (cell_line_text(edit_line, cursor_row, cursor_col).size() >= INPUT_LINE_SIZE) {
        show_message("%s", too_long);
        return;
    }
    edit_line(cursor_row, cursor_col);
    start_edit_mode();
}

void fill_line(const prompt_key &k, int count) {
    const char *name = cell_name(cursor_row, cursor_col);
    switch (k.fill) {
    case prompt_fill::nothing: prompt_with(k.line_start, ""); break;
    case prompt_fill::cell_name: prompt_with(k.line_start, name); break;
    case prompt_fill::cell_format: {
        const cell *p = cell_if_any(cursor_row, cursor_col);
        const char *format = p != nullptr ? cell_format(p) : nullptr;
        prompt_with(k.line_start, name, format != nullptr ? format : "");
        if (format != nullptr) {
            start_edit_mode();
            // Unlike e and E, the cursor stays after the last character.
            edit_pos = static_cast<int>(strlen(input_line));
        }
        break;
    }
    case prompt_fill::columns: {
        if (count <= 1) {
            prompt_with(k.line_start, "", column_name(cursor_col));
            break;
        }
        int last = cursor_col + count - 1;
        if (last > MAX_COLS - 1) last = MAX_COLS - 1;
        char range[16];
        snprintf(range, sizeof range, "%s:", column_name(cursor_col));
        snprintf(range + strlen(range), sizeof range - strlen(range), "%s", column_name(last));
        prompt_with(k.line_start, "s", range);
        break;
    }
    case prompt_fill::macro_dir: {
        char dir[PATH_SIZE] = "";
        if (macro_dir != nullptr && macro_dir[0] != '\0')
            snprintf(dir, sizeof dir, "%s/", macro_dir);
        prompt_with(k.line_start, dir);
        break;
    }
    case prompt_fill::value_formula:
        open_cell_line(edit_value_line, "Formula too long to edit");
        break;
    case prompt_fill::text_formula: open_cell_line(edit_text_line, "Label too long to edit"); break;
    }
}

void show_hint(prompt_hint hint) {
    if (hint == prompt_hint::option_words) {
        show_message("Options:byrows,bycols,iterations=n,"
                     "tblstyle=(0|tbl|latex|slatex|tex|frame),<MORE>");
        return;
    }
    if (hint == prompt_hint::column_format) {
        show_message("Current format is %d %d %d", column_width[cursor_col],
                     column_precision[cursor_col], column_format_kind[cursor_col]);
        return;
    }
    if (current_file[0] == '\0') return;
    switch (hint) {
    case prompt_hint::default_file: show_message("Default file is \"%s\"", current_file); break;
    case prompt_hint::default_path: show_message("Default path is \"%s\"", current_file); break;
    case prompt_hint::listing_file: show_default_file(current_file, ".asc"); break;
    case prompt_hint::table_file: {
        // A style whose output has no default name shows none.
        const table_style_def *s = find_table_style(tblstyle);
        if (s != nullptr && s->suffix[0] != '\0') show_default_file(current_file, s->suffix);
        break;
    }
    case prompt_hint::none:
    case prompt_hint::option_words:
    case prompt_hint::column_format: break;
    }
}

} // namespace

bool open_prompt_key(int key, int count) {
    for (const prompt_key &k : prompt_keys) {
        if (k.key != key) continue;
        if (k.refused_on_locked && refuse_if_locked(cursor_row, cursor_col)) return true;
        fill_line(k, count);
        show_hint(k.hint);
        return true;
    }
    return false;
}
