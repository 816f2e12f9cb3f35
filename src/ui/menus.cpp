// The sheet keys that do more than one step: the toggle, range and row/column menus, the
// end-of-block jump, clearing cells, copying the marked cell and the shell escape. Each reads
// at most one further key and either acts at once or opens a command line.
#include "ui/menus.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "edit/cell_commands.h"
#include "edit/rowcol.h"
#include "io/files.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"
#include "model/options.h"
#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/screen.h"
#include "ui/startup.h"
#include "ui/term.h"

namespace {

bool inside_table(int row, int column) {
    return row >= 0 && row < table_rows && column >= 0 && column < table_cols;
}

const char *abled(int on) {
    return on ? "en" : "dis";
}

// The option whose row in the options table lists the key for the toggle menu.
const option_def *option_for_key(int key) {
    if (key <= 0 || key >= 128) return nullptr;
    for (size_t i = 0; i < option_count; i++)
        if (option_table[i].keys != nullptr && strchr(option_table[i].keys, key) != nullptr)
            return &option_table[i];
    return nullptr;
}

// A toggle turns over; a number steps through the values its row names, back to 0.
void toggle_option(const option_def &o) {
    journal_describe("set %s", o.word != nullptr ? o.word : o.menu_name);
    if (o.menu_cycle != nullptr) {
        // A value set out of the cycle's range (set craction = -5) steps to a value within it.
        int n = o.menu_cycle_length;
        int next = ((static_cast<int>(option_value(o)) + 1) % n + n) % n;
        set_option_value(o, next);
        show_message("%s", o.menu_cycle[next]);
        return;
    }
    set_option_value(o, option_is_on(o) ? o.off : o.on);
    // The highlight of the cell cursor is drawn outside the sheet's redraw.
    if (o.variable == &cellcur) remove_cursor_highlight();
    show_message("%s %sabled.", o.menu_name, abled(option_is_on(o)));
}

void list_named_ranges() {
    if (!any_names()) {
        show_message("No ranges defined");
        return;
    }
    const char *pager = getenv("PAGER");
    char command[PATH_SIZE];
    snprintf(command, sizeof command, "| sort | %s", pager != nullptr ? pager : "less");
    bool to_program = false;
    FILE *out = open_output(command, &to_program);
    if (out == nullptr) {
        show_message("Can't open pipe to sort");
        return;
    }
    list_names(out);
    close_output(out, to_program);
}

// The key of a one-key menu whose choices are the message shown: a resize shows them again.
int read_menu_key() {
    char choices[1024];
    snprintf(choices, sizeof choices, "%s", last_message());
    return read_answer_key([&choices] { show_status("%s", choices); });
}

} // namespace

void end_of_block() {
    int row_step = 0, col_step = 0;
    switch (read_answer_key([] {})) {
    case ctrl('P'):
    case 'k': row_step = -1; break;
    case ctrl('N'):
    case 'j': row_step = 1; break;
    case ctrl('B'):
    case ctrl('H'):
    case 'h': col_step = -1; break;
    case ctrl('F'):
    case ctrl('I'):
    case ' ':
    case 'l': col_step = 1; break;
    case ctrl('G'):
    case KEY_ESC: return;
    default: show_message("Invalid ^E command"); return;
    }
    int row = cursor_row, column = cursor_col;
    auto next_inside = [&] { return inside_table(row + row_step, column + col_step); };
    auto step = [&] {
        row += row_step;
        column += col_step;
    };
    // From the last cell of a block, the first step leaves it; the search then runs to the
    // next filled cell, or along the block to its far end.
    if (occupied(row, column) && next_inside() && !occupied(row + row_step, column + col_step))
        step();
    if (!occupied(row, column)) {
        while (!occupied(row, column) && next_inside())
            step();
        clear_message();
    } else {
        while (occupied(row, column) && next_inside())
            step();
        if (!occupied(row, column)) {
            row -= row_step;
            column -= col_step;
        }
    }
    cursor_row = row;
    cursor_col = column;
}

void toggle_menu() {
    show_message("Toggle: a:auto,c:cell,e:ext funcs,n:numeric,t:top,$:pre-scale,<MORE>");
    term_refresh();
    int key = read_menu_key();
    if (key >= 0 && key < 128 && isupper(key)) key = tolower(key);
    full_redraw++;
    if (const option_def *o = option_for_key(key)) {
        toggle_option(*o);
    } else {
        switch (key) {
        case 'z':
            set_option_value(*option_named("rowlimit"), cursor_row);
            set_option_value(*option_named("collimit"), cursor_col);
            show_message("Row and column limits set");
            break;
        case 'x': show_message("Encryption not available."); break;
        case ctrl('G'):
        case KEY_ESC: return;
        default: show_message("Invalid toggle command"); return;
        }
    }
}

void range_menu() {
    show_message("Range: x:erase v:value c:copy f:fill d:def l:lock U:unlock s:show u:undef F:fmt");
    term_refresh();
    struct pointing_prompt {
        int key;
        const char *text;
    };
    static const pointing_prompt prompts[] = {
        {'x', "erase [range] "},
        {'v', "value [range] "},
        {'c', "copy [dest_range src_range] "},
        {'f', "fill [range start inc] "},
        {'l', "lock [range] "},
        {'U', "unlock [range] "},
        {'F', "fmt [range \"format\"] "},
        {'d', "define [string range] \""},
    };
    int key = read_menu_key();
    for (const pointing_prompt &p : prompts)
        if (p.key == key) {
            prompt_with("%s", p.text);
            start_range_pointing();
            return;
        }
    switch (key) {
    case 'u': prompt_with("undefine [range] "); break;
    case 's': list_named_ranges(); break;
    case ctrl('G'):
    case KEY_ESC: break;
    default: show_message("Invalid region command"); break;
    }
}

namespace {

// The show commands are offered as a line, typed on like any other prompt.
void offer_shown(void (*offer)()) {
    offer();
    if (edit_pos >= 0) start_insert_mode();
}

void value_rows(int count) {
    journal_describe("value rows %d:%d", cursor_row, cursor_row + count - 1);
    value_area(cursor_row, 0, cursor_row + count - 1, max_used_col);
}

void value_columns(int count) {
    int last = cursor_col + count - 1 < MAX_COLS ? cursor_col + count - 1 : MAX_COLS - 1;
    journal_describe("value columns %s:%s", std::string(column_name(cursor_col)).c_str(),
                     column_name(last));
    value_area(0, cursor_col, max_used_row, last);
}

} // namespace

// The order of the rows is the order of their lines on the help screen.
constinit const line_command line_commands[] = {
    {'i',
     "Insert",
     insert_rows,
     [](int n) { insert_columns(cursor_col, n); },
     nullptr,
     {help_place::rows_columns, "     ir, ic    Insert a new empty row (column).", nullptr}},
    {'a',
     "Append",
     [](int n) {
         for (int i = 0; i < n; i++)
             duplicate_row();
     },
     [](int n) {
         for (int i = 0; i < n; i++)
             duplicate_column();
     },
     nullptr,
     {help_place::rows_columns,
      "     ar, ac    Append a copy of the current row (column) after it.", nullptr}},
    {'d',
     "Delete",
     delete_rows,
     [](int n) { delete_columns(cursor_col, n); },
     nullptr,
     {help_place::rows_columns, "     dr, dc    Delete the current row (column).", nullptr}},
    {'p',
     "Pull",
     [](int n) {
         for (int i = 0; i < n; i++)
             pull_cells('r');
     },
     [](int n) {
         for (int i = 0; i < n; i++)
             pull_cells('c');
     },
     [](int n) {
         for (int i = 0; i < n; i++)
             pull_cells('m');
     },
     {help_place::rows_columns, "     pr, pc    Pull deleted cells back as new rows (columns).",
      "     pm        Pull deleted cells back over the current cells."}},
    {'v',
     "Values",
     value_rows,
     value_columns,
     nullptr,
     {help_place::rows_columns,
      "     vr, vc    Keep the values of a row (column), dropping formulas.", nullptr}},
    {'z',
     "Zap",
     hide_rows,
     hide_columns,
     nullptr,
     {help_place::rows_columns, "     zr, zc    Hide (zap) the current row (column).", nullptr}},
    {'s',
     "Show",
     [](int) { offer_shown(offer_show_rows); },
     [](int) { offer_shown(offer_show_columns); },
     nullptr,
     {help_place::rows_columns, "     sr, sc    Show hidden rows (columns).", nullptr}},
};
const size_t line_command_count = sizeof line_commands / sizeof line_commands[0];

const line_command *find_line_command(int key) {
    for (const line_command &c : line_commands)
        if (c.key == key) return &c;
    return nullptr;
}

void row_column_menu(int command_key, int count) {
    const line_command *command = find_line_command(command_key);
    if (command == nullptr) return;
    show_message("%s row/column:  r: row  c: column%s", command->word,
                 command->merge != nullptr ? "  m: merge" : "");
    term_refresh();
    void (*act)(int) = nullptr;
    switch (read_menu_key()) {
    case 'r':
    case 'h':
    case 'l':
    case ctrl('B'):
    case ctrl('F'): act = command->rows; break;
    case 'c':
    case 'j':
    case 'k':
    case ctrl('N'):
    case ctrl('P'): act = command->columns; break;
    case 'm': act = command->merge; break;
    case ctrl('G'):
    case KEY_ESC: return;
    default: break;
    }
    if (act == nullptr) {
        show_message("Invalid row/column command");
        return;
    }
    clear_message();
    act(count);
}

void copy_from_mark(int count) {
    copy_cell_along_row(mark_row, mark_col, count);
}

void shell_escape() {
    const char *shell_switch = "-c";
    const char *shell = choose_shell(&shell_switch);
    leave_screen_mode();
    fputs("! ", stdout);
    fflush(stdout);
    char line[160];
    if (fgets(line, sizeof line, stdin) == nullptr) {
        // No line could be read: nothing is run.
        clearerr(stdin);
        enter_screen_mode();
        return;
    }
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        line[--length] = '\0';
    } else {
        // The rest of an overlong line would otherwise arrive as keys on the sheet.
        int c;
        while ((c = getchar()) != EOF && c != '\n') {
        }
    }
    if (strcmp(line, "!") == 0)
        snprintf(line, sizeof line, "%s", last_shell_command);
    else
        snprintf(last_shell_command, sizeof last_shell_command, "%s", line);
    if (sheet_modified) puts("[No write since last change]");
    fflush(stdout);

    pid_t child = fork();
    if (child == 0) {
        // The sheet ignores interrupts; the shell and its commands must not.
        signal(SIGINT, SIG_DFL);
        if (line[0] == '\0')
            execl(shell, shell, static_cast<char *>(nullptr));
        else
            execl(shell, shell, shell_switch, line, static_cast<char *>(nullptr));
        fprintf(stderr, "Can't run %s\n", shell);
        _exit(127);
    }
    if (child > 0) {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        printf("Can't start %s\n", shell);
    }
    fputs("Press RETURN to continue ", stdout);
    fflush(stdout);
    read_key();
    enter_screen_mode();
}
