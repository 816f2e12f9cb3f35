// The table of sheet keys that open a command line, and how a row is applied.
#include "ui/prompt_keys.h"

#include <cstring>

#include "chart/chart_model.h"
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

// Rows are searched in order and the first matching key wins, so a key listed twice only ever
// reaches its first row. Each line_start's %s must match what its fill passes to prompt_with:
// cell_name, block and macro_directory pass one string, and cell_format, columns and sort_block
// pass two. The nothing fill passes one empty string, which a line with no %s ignores.
// value_formula and text_formula never read line_start, so theirs is null.
constinit const prompt_key prompt_keys[] = {
    {'=',
     "let %s = ",
     prompt_fill::cell_name,
     true,
     prompt_hint::none,
     {help_place::entry_line, "     =    Enter a number or formula:  let A0 = ...", nullptr}},
    {'<',
     "leftstring %s = \"",
     prompt_fill::cell_name,
     true,
     prompt_hint::none,
     {help_place::entry_line, "     <    Enter a left-justified label.", nullptr}},
    {'"',
     "label %s = \"",
     prompt_fill::cell_name,
     true,
     prompt_hint::none,
     {help_place::entry_line, "     \"    Enter a centred label.", nullptr}},
    {'>',
     "rightstring %s = \"",
     prompt_fill::cell_name,
     true,
     prompt_hint::none,
     {help_place::entry_line, "     >    Enter a right-justified label.", nullptr}},
    {'e',
     nullptr,
     prompt_fill::value_formula,
     true,
     prompt_hint::none,
     {help_place::entry_line, "     e    Edit the cell's number or formula.", nullptr}},
    {'E',
     nullptr,
     prompt_fill::text_formula,
     true,
     prompt_hint::none,
     {help_place::entry_line, "     E    Edit the cell's label.", nullptr}},
    {'F',
     "fmt [format] %s \"%s",
     prompt_fill::cell_format,
     false,
     prompt_hint::none,
     {help_place::entry_line, "     F    Give the cell a picture format, such as \"#,##0.00\".",
      nullptr}},
    {'f',
     "format [for column%s] %s ",
     prompt_fill::columns,
     false,
     prompt_hint::column_format,
     {help_place::column_format,
      "     f         Set the format of a column: width, precision, kind.", nullptr}},
    {'g',
     "goto [v] ",
     prompt_fill::nothing,
     false,
     prompt_hint::none,
     {help_place::move_goto, "     g             Go to a cell, a number, a text, or error/invalid.",
      nullptr}},
    {'G',
     "get [\"source\"] \"",
     prompt_fill::nothing,
     false,
     prompt_hint::default_file,
     {help_place::files, "     G    Get a spreadsheet from a file, replacing the current one.",
      nullptr}},
    {'M',
     "merge [\"source\"] \"",
     prompt_fill::nothing,
     false,
     prompt_hint::none,
     {help_place::files, "     M    Merge a file's cells into the current spreadsheet.", nullptr}},
    {'R',
     "merge [\"macro_file\"] \"%s",
     prompt_fill::macro_directory,
     false,
     prompt_hint::none,
     {help_place::files, "     R    Merge a macro file from the macro directory (set with D).",
      nullptr}},
    {'D',
     "mdir [\"macro_directory\"] \"",
     prompt_fill::nothing,
     false,
     prompt_hint::none,
     {help_place::files, "     D    Set the macro directory.", nullptr}},
    {'P',
     "put [\"dest\" range] \"",
     prompt_fill::nothing,
     false,
     prompt_hint::default_path,
     {help_place::files, "     P    Put (save) the spreadsheet or a range to a file.", nullptr}},
    {'W',
     "write [\"dest\" range] \"",
     prompt_fill::nothing,
     false,
     prompt_hint::listing_file,
     {help_place::files, "     W    Write a range as plain text, as it shows on the screen.",
      nullptr}},
    {'T',
     "tbl [\"dest\" range] \"",
     prompt_fill::nothing,
     false,
     prompt_hint::table_file,
     {help_place::files, "     T    Write a range as a table for tbl, LaTeX, SLaTeX, TeX or a",
      "          frame document (style chosen with set tblstyle)."}},
    {'C',
     "chart %s ",
     prompt_fill::block,
     false,
     prompt_hint::chart_kinds,
     {help_place::misc, "     C         Chart the block of filled cells around the cursor.",
      nullptr}},
    {'o',
     "sort %s %s",
     prompt_fill::sort_block,
     false,
     prompt_hint::none,
     {help_place::misc,
      "     o         Sort the rows of the block around the cursor by its column.", nullptr}},
    {'O',
     "sort %s %s desc",
     prompt_fill::sort_block,
     false,
     prompt_hint::none,
     {help_place::misc, "     O         The same, largest first: sort A1:D9 C desc.", nullptr}},
    {'S',
     "set ",
     prompt_fill::nothing,
     false,
     prompt_hint::option_words,
     {help_place::set_line, "     S gives the line \"set \"; type one or more options and RETURN.",
      nullptr}},
};
// Taken from the array's own size, so adding a row needs no change here.
const size_t prompt_key_count = sizeof prompt_keys / sizeof prompt_keys[0];

// A linear scan over a small table. Null means the key opens no command line, and open_prompt_key
// then reports the key as not handled.
const prompt_key *find_prompt_key(int key) {
    for (const prompt_key &k : prompt_keys)
        if (k.key == key) return &k;
    return nullptr;
}

namespace {

// A row of labels over a row that holds a number is a title row, which a sort leaves in place.
bool title_row_over_numbers(const area &b) {
    // One scratch cell serves both lookups; each row's cell is checked before the next cell_view
    // call is made.
    cell scratch;
    bool numbers_below = false;
    // Every column of the top row must hold a label and no number (a string formula counts as
    // text), but one number anywhere in the second row is enough. Example: "Name","Age" over
    // "Ann",34 is a title row; "Name","Age" over "Ann","Bob" is not, so that top row is sorted
    // with the rest.
    for (int c = b.c1; c <= b.c2; c++) {
        const cell *p = cell_view(b.r1, c, scratch);
        if (p == nullptr || p->label == nullptr ||
            ((p->flags & HAS_VALUE) && !(p->flags & STRING_FORMULA)))
            return false;
        const cell *q = cell_view(b.r1 + 1, c, scratch);
        if (q != nullptr && (q->flags & HAS_VALUE) && !(q->flags & STRING_FORMULA))
            numbers_below = true;
    }
    // An empty top cell has already returned false, so a block whose top row has a gap never loses
    // that row.
    return numbers_below;
}

// e and E open the cursor cell's line for editing; a line the command line cannot hold whole
// is not opened, for entering a cut one would replace the cell by something else.
void open_cell_line(bool (*edit_line)(int, int), const char *too_long) {
    // A size equal to INPUT_LINE_SIZE is refused too, since the line editor also needs room for
    // the terminating null.
    if (cell_line_text(edit_line, cursor_row, cursor_col).size() >= INPUT_LINE_SIZE) {
        show_message("%s", too_long);
        return;
    }
    // The cell's text is loaded into the line editor before edit mode starts, so the editing
    // begins on the filled line.
    edit_line(cursor_row, cursor_col);
    start_edit_mode();
}

void fill_line(const prompt_key &k, int count) {
    // The name is computed once for every fill, though only cell_name and cell_format use it.
    const char *name = cell_name(cursor_row, cursor_col);
    switch (k.fill) {
    case prompt_fill::nothing: prompt_with(k.line_start, ""); break;
    case prompt_fill::cell_name: prompt_with(k.line_start, name); break;
    case prompt_fill::cell_format: {
        const cell *p = cell_if_any(cursor_row, cursor_col);
        const char *format = p != nullptr ? cell_format(p) : nullptr;
        prompt_with(k.line_start, name, format != nullptr ? format : "");
        // A cell with no format of its own gets an ordinary line ending at the open quote, not
        // edit mode.
        if (format != nullptr) {
            start_edit_mode();
            // Unlike e and E, the cursor stays after the last character.
            edit_pos = static_cast<int>(strlen(input_line));
        }
        break;
    }
    case prompt_fill::columns: {
        // One column leaves "column" singular. Example: cursor at C with count 3 gives last = E
        // and the line "format [for columns] C:E ". A count reaching past the last column is cut
        // to MAX_COLS - 1.
        if (count <= 1) {
            prompt_with(k.line_start, "", column_name(cursor_col));
            break;
        }
        int last = cursor_col + count - 1;
        if (last > MAX_COLS - 1) last = MAX_COLS - 1;
        char range[16];
        // Two snprintf steps because column_name may return one shared buffer, which the second
        // call would overwrite before the first result was copied.
        snprintf(range, sizeof range, "%s:", column_name(cursor_col));
        snprintf(range + strlen(range), sizeof range - strlen(range), "%s", column_name(last));
        prompt_with(k.line_start, "s", range);
        break;
    }
    case prompt_fill::macro_directory: {
        char dir[PATH_SIZE] = "";
        // With no macro directory set, the line stops at the open quote and nothing is filled in.
        if (macro_dir != nullptr && macro_dir[0] != '\0')
            snprintf(dir, sizeof dir, "%s/", macro_dir);
        prompt_with(k.line_start, dir);
        break;
    }
    case prompt_fill::value_formula:
        open_cell_line(edit_value_line, "Formula too long to edit");
        break;
    case prompt_fill::text_formula: open_cell_line(edit_text_line, "Label too long to edit"); break;
    case prompt_fill::block: {
        area b = block_around(cursor_row, cursor_col);
        prompt_with(k.line_start, range_name(b.r1, b.c1, b.r2, b.c2));
        break;
    }
    case prompt_fill::sort_block: {
        area b = block_around(cursor_row, cursor_col);
        // The title row is dropped only when the block has at least two rows, so a one-row block
        // keeps its only row. Example: block A0:D9 with labels in row 0 over numbers gives "sort
        // A1:D9 C" when the cursor is in column C.
        if (b.r1 < b.r2 && title_row_over_numbers(b)) b.r1++;
        char range[32], key[8];
        snprintf(range, sizeof range, "%s", range_name(b.r1, b.c1, b.r2, b.c2));
        snprintf(key, sizeof key, "%s", column_name(cursor_col));
        prompt_with(k.line_start, range, key);
        break;
    }
    }
}

// The three hints that do not depend on the current file return first. The file hints show nothing
// while no file name is set.
void show_hint(prompt_hint hint) {
    if (hint == prompt_hint::option_words) {
        show_message("Options:byrows,bycols,iterations=n,"
                     "tblstyle=(0|tbl|latex|slatex|tex|frame),<MORE>");
        return;
    }
    if (hint == prompt_hint::chart_kinds) {
        show_message("Kinds: line (the default), bar, scatter, histogram; below keeps it under "
                     "the sheet; \"file.svg\" writes it");
        return;
    }
    if (hint == prompt_hint::column_format) {
        // Width, precision and kind are shown as plain numbers in that order, the same order the
        // format command takes them.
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
    case prompt_hint::column_format:
    case prompt_hint::chart_kinds: break;
    }
}

} // namespace

// True means the key was handled, and that holds even when a lock refuses it. When e or E refuse a
// line that is too long, show_hint still runs, but those rows have hint none, so the refusal
// message stays on the message line.
bool open_prompt_key(int key, int count) {
    const prompt_key *k = find_prompt_key(key);
    if (k == nullptr) return false;
    if (k->refused_on_locked && refuse_if_locked(cursor_row, cursor_col)) return true;
    fill_line(*k, count);
    show_hint(k->hint);
    return true;
}
