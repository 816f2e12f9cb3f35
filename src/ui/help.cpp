// The built-in help: sixteen screens of text, the overview first, the others chosen by letter.
// The lines that describe keys come from the rows of the key tables, the lines of functions
// from the function table.
#include "ui/help.h"

#include <cctype>

#include "lang/functions_table.h"
#include "model/globals.h"
#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/menus.h"
#include "ui/prompt_keys.h"
#include "ui/term.h"

namespace {

// A line of a screen written here, or the place where the lines of the keys described there go.
struct help_item {
    // Null when the item stands for key lines, and then keys says which rows of the key tables
    // fill its place. An item whose text is null and whose keys is help_place::none ends a list,
    // which is what {nullptr} gives through the default.
    const char *text;
    help_place keys = help_place::none;
};

// The null text is what makes fill_key_screen expand this item into the key lines of that place
// instead of printing it.
constexpr help_item keys_of(help_place place) {
    return {nullptr, place};
}

// Each screen is at most 23 lines of at most 75 characters, so that written at column 4 a
// line never reaches the last column of an 80-column screen; the first line is blank.
const char *const overview[] = {
    " ",
    " Overview:",
    " ",
    " A:   This overview",
    " B:   Toggle Options",
    " C:   Set Options",
    " D:   Cursor movement commands",
    " E:   Cell entry and editing commands",
    " F:   Line Editing",
    " G:   File commands",
    " H:   Row and column commands",
    " I:   Range commands",
    " J:   Miscellaneous commands",
    " K:   Variable names/Expressions",
    " L:   Range functions",
    " M:   Numeric functions",
    " N:   String functions",
    " O:   Financial functions",
    " P:   Time and date functions",
    " ",
    " Q:   Return to main spreadsheet",
    nullptr,
};

// No key rows are drawn on this screen, so it is a plain null-ended list of lines used as a screen
// as it stands, like ranges and expressions below.
const char *const toggles[] = {
    " ",
    " B: Toggle Options",
    " ",
    "     ^T followed by one of these letters flips an option:",
    " ",
    "     a    Recalculate automatically after each change (m does the same).",
    "     c    Highlight the current cell with the cell cursor.",
    "     e    Allow external functions (@ext) to run programs.",
    "     l    Autolabel: naming a cell (/d) labels the empty cell to its left.",
    "     n    Numeric input: a digit starts a number instead of a count.",
    "     t    Show the current cell's definition on the top line.",
    "     x    Encryption (not available).",
    "     $    Pre-scale whole numbers typed in by 0.01 (type cents: 1234).",
    "     r    Cursor after RETURN: stay, go down a row, go right a column.",
    "     z    Set the row and column limits of that motion to the cursor.",
    " ",
    "     The options are saved with the spreadsheet.",
    nullptr,
};

// The written lines and the key lines expanded from the placeholder must fit SCREEN_LINES
// together, because any lines past the cap are dropped.
const help_item set_options[] = {
    {" "},
    {" C: Set Options"},
    {" "},
    keys_of(help_place::set_line),
    {"     Put ! before an option to turn it off."},
    {" "},
    {"     byrows        Recalculate row by row (the default)."},
    {"     bycols        Recalculate column by column."},
    {"     iterations=n  Recalculate up to n times until values settle."},
    {"     tblstyle=xx   Style of T: 0, tbl, latex, slatex, tex, frame, csv, tsv."},
    {"     rndinfinity   @rnd and @round round halves up instead of to even."},
    {"     rowlimit=n    Last row for the down-a-row motion after RETURN."},
    {"     collimit=n    Last column for the right-a-column motion."},
    {"     craction=n    Motion after RETURN: 0 none, 1 down, 2 right."},
    {"     undomemory=n  Megabytes the undo history may hold (256)."},
    {" "},
    {"     autocalc, numeric, prescale, extfun, cellcur and toprow set the"},
    {"     options of the ^T menu."},
    {nullptr},
};

// Each placeholder adds only the rows marked with its own place, in table order, so four in a row
// give four groups one after another.
const help_item movement[] = {
    {" "},
    {" D: Cell cursor movement (always OK):"},
    {" "},
    keys_of(help_place::move_anywhere),
    {" "},
    {" Cell cursor movement when no prompt is active:"},
    {" "},
    keys_of(help_place::move_sheet),
    keys_of(help_place::move_goto),
    keys_of(help_place::move_far),
    {" "},
    {"     A count typed first repeats the motion: 12j goes down 12 rows."},
    keys_of(help_place::move_count),
    {nullptr},
};

const help_item entry[] = {
    {" "},
    {" E: Cell entry and editing commands:"},
    {" "},
    keys_of(help_place::entry_line),
    keys_of(help_place::entry_key),
    {" "},
    {"     In numeric mode (^T n) a digit, \".\", \"+\" or \"-\" starts a number;"},
    {"     otherwise digits give a count and \".\" starts a number."},
    {"     An arrow key enters the number typed and then moves."},
    {nullptr},
};

const help_item line_editor[] = {
    {" "},     {" F: Line Editor"},
    {" "},     {"     The line is typed in insert mode; ESC changes to edit mode, where:"},
    {" "},     keys_of(help_place::editor),
    {" "},     keys_of(help_place::editor_typing),
    {nullptr},
};

const help_item files[] = {
    {" "},
    {" G: File commands:"},
    {" "},
    keys_of(help_place::files),
    {" "},
    {"     A file name starting with ~ is in your home directory; with * it is"},
    {"     in the macro directory."},
    {"     A file name starting with | is a command line: P, W and T send the"},
    {"     output to that program instead of a file, as in  |lpr."},
    {"     A file about to be overwritten is first kept as #name~."},
    {nullptr},
};

const help_item rows_columns[] = {
    {" "},
    {" H: Row and column commands:"},
    {" "},
    keys_of(help_place::rows_columns),
    keys_of(help_place::column_format),
    {" "},
    {"     A count before the command repeats it over that many rows or columns."},
    {"     References in formulas follow the cells they point at when rows and"},
    {"     columns move; a $ before a column letter or row number keeps that"},
    {"     part fixed when a formula is copied."},
    {"     @myrow and @mycol give the row and column of the cell computing."},
    {nullptr},
};

const char *const ranges[] = {
    " ",
    " I: Range commands:",
    " ",
    "     /x   Erase a range.                 /v   Keep only the values.",
    "     /c   Copy a range to a range.       /f   Fill with start, increment.",
    "     /d   Define a name for a range.     /u   Undefine a name.",
    "     /l   Lock a range.                  /U   Unlock a range.",
    "     /s   Show the defined names.        /F   Picture format of a range.",
    " ",
    "     sort A1:D300 C desc, A  Sort the rows of a range by key columns.",
    "     insert rows 4:6, delete columns C:D, duplicate row 7, hide rows 2:3,",
    "     show columns B:C, pull rows: the row and column commands as lines.",
    " ",
    "     A range is written A0:B5, or by a name defined with /d.",
    "     While the command line is open, TAB starts pointing at a range with",
    "     the cell cursor; move to the other corner and press TAB or ) to put",
    "     the range into the line.",
    nullptr,
};

const help_item miscellaneous[] = {
    {" "}, {" J: Miscellaneous commands:"}, {" "}, keys_of(help_place::misc), {nullptr},
};

const char *const expressions[] = {
    " ",
    " K: Variable names:",
    " ",
    "     K20    Row 20 of column K; columns run A to Z, AA to ZZ.",
    "     $K$20  Fixed: a copy still refers to K20.",
    "     $K20   The column is fixed, the row follows the copy.",
    "     K$20   The row is fixed, the column follows the copy.",
    "     A relative reference follows a copy by the distance copied.",
    "     fixed e  keeps every reference in e as it is when copied.",
    " ",
    " Expressions:",
    "     -e  +e  !e  ~e   Negation, plus, logical not.",
    "     e^e              Power.",
    "     e*e  e/e  e%e    Multiply, divide, remainder.",
    "     e+e  e-e  e#e    Add, subtract, join strings.",
    "     < <= = != <> >= >   Comparisons, giving 1 or 0.",
    "     e&e  e|e         Logical and, or.",
    "     e?e:e            If the first is not 0 the second, else the third.",
    nullptr,
};

// A screen holds at most this many lines and its terminating null.
constexpr int SCREEN_LINES = 23;

// The lines of a screen as it is filled; lines beyond a screen are dropped.
struct screen_lines {
    // Points at one of the fixed arrays below, which have SCREEN_LINES + 1 slots. That way end()
    // can still write the terminating null when add has filled all 23.
    const char **screen;
    int n = 0;

    // Once 23 lines are held, further lines are ignored and nothing is written beyond the array.
    void add(const char *line) {
        if (n < SCREEN_LINES) screen[n++] = line;
    }
    // Compares pointers, not text. Two keys share a line only when their rows point at the same
    // string, and that line then shows once.
    bool holds(const char *line) const {
        for (int i = 0; i < n; i++)
            if (screen[i] == line) return true;
        return false;
    }
    // A line several keys share is drawn at the first of them.
    void add_key(const key_help &h, help_place place) {
        // A row for another place, a row with no line, or a line already on this screen adds
        // nothing. Its more line is skipped along with it.
        if (h.place != place || h.line == nullptr || holds(h.line)) return;
        add(h.line);
        // The continuation goes straight after its line and is not itself checked for repeats.
        if (h.more != nullptr) add(h.more);
    }
    void end() { screen[n] = nullptr; }
};

// The order of the loops is the order on the screen: sheet keys first (each may carry several help
// rows), then prompt keys, line commands and edit keys.
void add_keys(screen_lines &out, help_place place) {
    for (size_t i = 0; i < sheet_key_count; i++)
        for (const key_help &h : sheet_keys[i].help)
            out.add_key(h, place);
    for (size_t i = 0; i < prompt_key_count; i++)
        out.add_key(prompt_keys[i].help, place);
    for (size_t i = 0; i < line_command_count; i++)
        out.add_key(line_commands[i].help, place);
    for (size_t i = 0; i < edit_key_count; i++)
        out.add_key(edit_keys[i].help, place);
}

// Walks the items up to the sentinel, copying written lines and expanding each placeholder where
// it stands. The result always ends in a null, even when lines were dropped.
void fill_key_screen(const char **screen, const help_item *items) {
    screen_lines out{screen};
    for (const help_item *item = items; item->text != nullptr || item->keys != help_place::none;
         item++) {
        if (item->text != nullptr)
            out.add(item->text);
        else
            add_keys(out, item->keys);
    }
    out.end();
}

// The screens of functions: a head, the lines of the functions' rows for that screen in the
// order of the table, and a tail.
const char *const range_head[] = {" ", " L: Range functions:", " ", nullptr};
const char *const range_tail[] = {"     A string e is looked up exactly among the labels.",
                                  nullptr};
const char *const numeric_head[] = {" ", " M: Numeric functions:", " ", nullptr};
const char *const string_head[] = {" ", " N: String functions:", " ",
                                   "     s1 # s2         Join two strings.", nullptr};
const char *const string_tail[] = {
    " ", "     Enter a string formula with \" < or >, such as  label A0 = B0#\"!\".", nullptr};
const char *const financial_head[] = {" ", " O: Financial functions:", " ", nullptr};
const char *const dates_head[] = {
    " ", " P: Time and date functions:",
    " ", "     Times are numbers of seconds since 1970-01-01 00:00 UTC.",
    " ", nullptr};
const char *const dates_tail[] = {" ", "     A date can be typed as day_month_year: 16_9_73.",
                                  "     Times are shown in the local time zone.", nullptr};
const char *const no_lines[] = {nullptr};

const char *set_options_screen[SCREEN_LINES + 1];
const char *movement_screen[SCREEN_LINES + 1];
const char *entry_screen[SCREEN_LINES + 1];
const char *line_editor_screen[SCREEN_LINES + 1];
const char *files_screen[SCREEN_LINES + 1];
const char *rows_columns_screen[SCREEN_LINES + 1];
const char *miscellaneous_screen[SCREEN_LINES + 1];
const char *range_functions[SCREEN_LINES + 1];
const char *numeric_functions[SCREEN_LINES + 1];
const char *string_functions[SCREEN_LINES + 1];
const char *financial[SCREEN_LINES + 1];
const char *dates[SCREEN_LINES + 1];

// Adds the head, then every function_table row whose screen matches group with its non-null help
// lines, then the tail. All of it goes through the same 23-line cap, so a group too long for the
// screen loses its tail lines first.
void fill_function_screen(const char **screen, const char *const *head, function_help group,
                          const char *const *tail) {
    screen_lines out{screen};
    for (int i = 0; head[i] != nullptr; i++)
        out.add(head[i]);
    for (int i = 0; i < function_count; i++) {
        const function_info &f = function_table[i];
        if (f.screen != group) continue;
        for (const char *line : f.help)
            if (line != nullptr) out.add(line);
    }
    for (int i = 0; tail[i] != nullptr; i++)
        out.add(tail[i]);
    out.end();
}

// The key and function tables are constant data, ready before any screen is filled.
const bool screens_filled = [] {
    fill_key_screen(set_options_screen, set_options);
    fill_key_screen(movement_screen, movement);
    fill_key_screen(entry_screen, entry);
    fill_key_screen(line_editor_screen, line_editor);
    fill_key_screen(files_screen, files);
    fill_key_screen(rows_columns_screen, rows_columns);
    fill_key_screen(miscellaneous_screen, miscellaneous);
    fill_function_screen(range_functions, range_head, HELP_RANGE, range_tail);
    fill_function_screen(numeric_functions, numeric_head, HELP_NUMERIC, no_lines);
    fill_function_screen(string_functions, string_head, HELP_STRING, string_tail);
    fill_function_screen(financial, financial_head, HELP_FINANCIAL, no_lines);
    fill_function_screen(dates, dates_head, HELP_DATE, dates_tail);
    return true;
}();

} // namespace

// Indexed by letter minus 'A': overview is A (0), toggles is B (1), and so on up to dates at P
// (15), in the order the overview lists them.
const char *const *const help_screens[16] = {
    overview,
    toggles,
    set_options_screen,
    movement_screen,
    entry_screen,
    line_editor_screen,
    files_screen,
    rows_columns_screen,
    ranges,
    miscellaneous_screen,
    expressions,
    range_functions,
    numeric_functions,
    string_functions,
    financial,
    dates,
};

namespace {

void draw_help_screen(int screen) {
    term_move(1, 0);
    term_clrtobot();
    // On a terminal smaller than a screen of help, lines are cut at its edges rather than
    // left to wrap and scroll the screen.
    const char *const *lines = help_screens[screen];
    // Text starts at column 4 and the last column stays empty. On 80 columns room is 75, the
    // longest a help line may be. On 40 columns it is 35, and the rest of each line is cut.
    int room = term_cols() - 1 - 4;
    // Line i goes on row 1 + i, so on a 20-line terminal only the first 19 lines of a screen show.
    for (int i = 0; lines[i] != nullptr && 1 + i < term_lines(); i++) {
        term_move(1 + i, 4);
        for (int c = 0; lines[i][c] != '\0' && c < room; c++)
            term_addch(lines[i][c]);
        term_clrtoeol();
    }
    term_move(0, 0);
    // The prompt is drawn last, so the cursor rests after it on row 0.
    term_addstr("Which Screen? [a-o, q]");
    term_clrtoeol();
}

} // namespace

int show_help_screen(int screen) {
    draw_help_screen(screen);
    term_refresh();
    // The callback draws the same screen again, for read_answer_key to call when it needs the
    // screen restored. The key it reads is returned unchanged.
    return read_answer_key([screen] { draw_help_screen(screen); });
}

int help_screen_for_key(int key) {
    if (key == 'q' || key == 'Q') return -1;
    // Keys from 128 up count as no letter and bring back the overview. Example: 'c' becomes 'C',
    // giving 2, the Set Options screen. 'a', or any key outside b to p, gives 0, the overview.
    int letter = key < 128 ? toupper(key) : 0;
    // The prompt offers a to o, but p is a screen too.
    return letter >= 'B' && letter <= 'P' ? letter - 'A' : 0;
}

void help() {
    int screen = 0;
    for (;;) {
        int key = show_help_screen(screen);
        screen = help_screen_for_key(key);
        // Stops on q, or when the keyboard is gone so that closed input cannot keep the loop
        // going. Any other key shows the screen it chose.
        if (screen < 0 || keyboard_gone()) break;
    }
    // The help covered the sheet from row 1 down, so the sheet is marked for a full redraw and the
    // help's rows are cleared.
    full_redraw++;
    term_move(1, 0);
    term_clrtobot();
}
