// The built-in help: sixteen screens of text, the overview first, the others chosen by letter.
#include "ui/help.h"

#include <cctype>

#include "lang/functions_table.h"
#include "model/globals.h"
#include "ui/keyloop.h"
#include "ui/term.h"

namespace {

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

const char *const set_options[] = {
    " ",
    " C: Set Options",
    " ",
    "     S gives the line \"set \"; type one or more options and RETURN.",
    "     Put ! before an option to turn it off.",
    " ",
    "     byrows        Recalculate row by row (the default).",
    "     bycols        Recalculate column by column.",
    "     iterations=n  Recalculate up to n times until values settle.",
    "     tblstyle=xx   Style of T: 0, tbl, latex, slatex, tex, frame, csv, tsv.",
    "     rndinfinity   @rnd and @round round halves up instead of to even.",
    "     rowlimit=n    Last row for the down-a-row motion after RETURN.",
    "     collimit=n    Last column for the right-a-column motion.",
    "     craction=n    Motion after RETURN: 0 none, 1 down, 2 right.",
    "     undomemory=n  Megabytes the undo history may hold (256).",
    " ",
    "     autocalc, numeric, prescale, extfun, cellcur and toprow set the",
    "     options of the ^T menu.",
    nullptr,
};

const char *const movement[] = {
    " ",
    " D: Cell cursor movement (always OK):",
    " ",
    "     ^N ^P ^B ^F   Down, up, back, forward; the arrow keys do the same.",
    "     ^E dir        To the end of a block of filled cells (dir: hjkl,",
    "                   or ^B ^N ^P ^F), or to the start of the next block.",
    " ",
    " Cell cursor movement when no prompt is active:",
    " ",
    "     j k l h       Down, up, right, left.",
    "     J K L H       About a screen down, up, right, left.",
    "     SPACE TAB     Forward one column.  ^H  Back one column.",
    "     ^             To row 0.        #   To the last filled row.",
    "     0             To column A.     $   To the last filled column.",
    "     w  b          To the next or previous filled cell.",
    "     g             Go to a cell, a number, a text, or error/invalid.",
    "     HOME          To cell A0.  PgDn PgUp  A screen down or up.",
    " ",
    "     A count typed first repeats the motion: 12j goes down 12 rows.",
    "     ^U multiplies the count by 4.",
    nullptr,
};

const char *const entry[] = {
    " ",
    " E: Cell entry and editing commands:",
    " ",
    "     =    Enter a number or formula:  let A0 = ...",
    "     <    Enter a left-justified label.",
    "     \"    Enter a centred label.",
    "     >    Enter a right-justified label.",
    "     e    Edit the cell's number or formula.",
    "     E    Edit the cell's label.",
    "     F    Give the cell a picture format, such as \"#,##0.00\".",
    "     x    Clear the current cell (with a count, that many cells).",
    "     m    Mark the current cell.",
    "     c    Copy the marked cell here, references adjusted.",
    "     + -  Add or subtract the count to the cell's number.",
    "     u    Undo the last change (with a count, that many); U redoes.",
    "     RETURN  Enter the command line (or open an empty one).",
    " ",
    "     In numeric mode (^T n) a digit, \".\", \"+\" or \"-\" starts a number;",
    "     otherwise digits give a count and \".\" starts a number.",
    "     An arrow key enters the number typed and then moves.",
    nullptr,
};

const char *const line_editor[] = {
    " ",
    " F: Line Editor",
    " ",
    "     The line is typed in insert mode; ESC changes to edit mode, where:",
    " ",
    "     h l SPACE ^H  Left, right.      0 $   To the start, the end.",
    "     w b           Word forward, back.  f c, t c  To (before) character c.",
    "     i a           Insert before, after the cursor.  I A  At start, end.",
    "     x X           Delete the character under, before the cursor.",
    "     r c           Replace one character by c.   R  Replace mode.",
    "     D             Delete to the end of the line.",
    "     d m  c m      Delete (change) to the motion m: b f h l t w.",
    "     u             Undo the last change.   .  Repeat the last change.",
    "     k -  j +      Older, newer line of the history (the last 10 lines).",
    "     / text        Search the history for text.   n  Search again.",
    "     RETURN        Enter the line.   ESC q  Abandon the line.",
    " ",
    "     ^V ^W ^A insert the cell's name, formula or value while typing.",
    nullptr,
};

const char *const files[] = {
    " ",
    " G: File commands:",
    " ",
    "     G    Get a spreadsheet from a file, replacing the current one.",
    "     M    Merge a file's cells into the current spreadsheet.",
    "     R    Merge a macro file from the macro directory (set with D).",
    "     D    Set the macro directory.",
    "     P    Put (save) the spreadsheet or a range to a file.",
    "     W    Write a range as plain text, as it shows on the screen.",
    "     T    Write a range as a table for tbl, LaTeX, SLaTeX, TeX or a",
    "          frame document (style chosen with set tblstyle).",
    " ",
    "     A file name starting with ~ is in your home directory; with * it is",
    "     in the macro directory.",
    "     A file name starting with | is a command line: P, W and T send the",
    "     output to that program instead of a file, as in  |lpr.",
    "     A file about to be overwritten is first kept as #name~.",
    nullptr,
};

const char *const rows_columns[] = {
    " ",
    " H: Row and column commands:",
    " ",
    "     ir, ic    Insert a new empty row (column).",
    "     ar, ac    Append a copy of the current row (column) after it.",
    "     dr, dc    Delete the current row (column).",
    "     pr, pc    Pull deleted cells back as new rows (columns).",
    "     pm        Pull deleted cells back over the current cells.",
    "     vr, vc    Keep the values of a row (column), dropping formulas.",
    "     zr, zc    Hide (zap) the current row (column).",
    "     sr, sc    Show hidden rows (columns).",
    "     f         Set the format of a column: width, precision, kind.",
    " ",
    "     A count before the command repeats it over that many rows or columns.",
    "     References in formulas follow the cells they point at when rows and",
    "     columns move; a $ before a column letter or row number keeps that",
    "     part fixed when a formula is copied.",
    "     @myrow and @mycol give the row and column of the cell computing.",
    nullptr,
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
    "     A range is written A0:B5, or by a name defined with /d.",
    "     While the command line is open, TAB starts pointing at a range with",
    "     the cell cursor; move to the other corner and press TAB or ) to put",
    "     the range into the line.",
    nullptr,
};

const char *const miscellaneous[] = {
    " ",
    " J: Miscellaneous commands:",
    " ",
    "     Q q ^C    Quit (you are asked about unsaved changes).",
    "     ^G ESC    Abandon the command line.",
    "     ?         Help.",
    "     !         Run a shell command (!! repeats the last one).",
    "     ^L        Redraw the screen.",
    "     ^R        Highlight the cells holding numbers, until the next key.",
    "     ^X        Highlight the cells holding formulas, until the next key.",
    "     @         Recalculate now.",
    "     ^V        Type the current cell's name into the command line.",
    "     ^W        Type the current cell's formula into the command line.",
    "     ^A        Type the current cell's value into the command line.",
    "     TAB       Point at a range for the command line (see I).",
    nullptr,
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

// A screen holds at most this many lines and its terminating null.
constexpr int SCREEN_LINES = 23;

const char *range_functions[SCREEN_LINES + 1];
const char *numeric_functions[SCREEN_LINES + 1];
const char *string_functions[SCREEN_LINES + 1];
const char *financial[SCREEN_LINES + 1];
const char *dates[SCREEN_LINES + 1];

void fill_function_screen(const char **screen, const char *const *head, function_help group,
                          const char *const *tail) {
    int n = 0;
    auto add = [&](const char *line) {
        if (n < SCREEN_LINES) screen[n++] = line;
    };
    for (int i = 0; head[i] != nullptr; i++)
        add(head[i]);
    for (int i = 0; i < function_count; i++) {
        const function_info &f = function_table[i];
        if (f.screen != group) continue;
        for (const char *line : f.help)
            if (line != nullptr) add(line);
    }
    for (int i = 0; tail[i] != nullptr; i++)
        add(tail[i]);
    screen[n] = nullptr;
}

// The function table is constant data, ready before any screen is filled.
const bool function_screens_filled = [] {
    fill_function_screen(range_functions, range_head, HELP_RANGE, range_tail);
    fill_function_screen(numeric_functions, numeric_head, HELP_NUMERIC, no_lines);
    fill_function_screen(string_functions, string_head, HELP_STRING, string_tail);
    fill_function_screen(financial, financial_head, HELP_FINANCIAL, no_lines);
    fill_function_screen(dates, dates_head, HELP_DATE, dates_tail);
    return true;
}();

} // namespace

const char *const *const help_screens[16] = {
    overview,    toggles,         set_options,       movement,         entry,
    line_editor, files,           rows_columns,      ranges,           miscellaneous,
    expressions, range_functions, numeric_functions, string_functions, financial,
    dates,
};

namespace {

void draw_help_screen(int screen) {
    term_move(1, 0);
    term_clrtobot();
    // On a terminal smaller than a screen of help, lines are cut at its edges rather than
    // left to wrap and scroll the screen.
    const char *const *lines = help_screens[screen];
    int room = term_cols() - 1 - 4;
    for (int i = 0; lines[i] != nullptr && 1 + i < term_lines(); i++) {
        term_move(1 + i, 4);
        for (int c = 0; lines[i][c] != '\0' && c < room; c++)
            term_addch(lines[i][c]);
        term_clrtoeol();
    }
    term_move(0, 0);
    term_addstr("Which Screen? [a-o, q]");
    term_clrtoeol();
}

} // namespace

int show_help_screen(int screen) {
    draw_help_screen(screen);
    term_refresh();
    return read_answer_key([screen] { draw_help_screen(screen); });
}

int help_screen_for_key(int key) {
    if (key == 'q' || key == 'Q') return -1;
    int letter = key < 128 ? toupper(key) : 0;
    // The prompt offers a to o, but p is a screen too.
    return letter >= 'B' && letter <= 'P' ? letter - 'A' : 0;
}

void help() {
    int screen = 0;
    for (;;) {
        int key = show_help_screen(screen);
        screen = help_screen_for_key(key);
        if (screen < 0 || keyboard_gone()) break;
    }
    full_redraw++;
    term_move(1, 0);
    term_clrtobot();
}
