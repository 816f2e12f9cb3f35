// The terminal seam on ncursesw: the only file that includes curses.
#define NCURSES_WIDECHAR 1
#include <clocale>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include "ui/term.h"

namespace {

bool active = false;
bool colours = false;

int decode(int ch) {
    switch (ch) {
    case KEY_DOWN: return TERM_KEY_DOWN;
    case KEY_UP: return TERM_KEY_UP;
    case KEY_LEFT: return TERM_KEY_LEFT;
    case KEY_RIGHT: return TERM_KEY_RIGHT;
    case KEY_HOME: return TERM_KEY_HOME;
    case KEY_BACKSPACE: return TERM_KEY_BACKSPACE;
    case KEY_DC: return TERM_KEY_DC;
    case KEY_NPAGE: return TERM_KEY_NPAGE;
    case KEY_PPAGE: return TERM_KEY_PPAGE;
    case KEY_ENTER: return TERM_KEY_ENTER;
    case KEY_A1: return TERM_KEY_A1;
    case KEY_A3: return TERM_KEY_A3;
    case KEY_B2: return TERM_KEY_B2;
    case KEY_C1: return TERM_KEY_C1;
    case KEY_C3: return TERM_KEY_C3;
    case KEY_FIND: return TERM_KEY_FIND;
    case KEY_HELP: return TERM_KEY_HELP;
    case KEY_SELECT: return TERM_KEY_SELECT;
    case KEY_RESIZE: return TERM_KEY_RESIZE;
    default: break;
    }
    if (ch >= KEY_F0 && ch <= KEY_F(63)) return TERM_KEY_F0 + (ch - KEY_F0);
    if (ch == ERR) return TERM_KEY_NONE;
    return ch;
}

// ncursesw marks the right half of a wide character by a count in the character bits of its
// attributes. A character written there would leave the left half standing in curses' picture
// of the screen but not on the terminal, so the left half is blanked first, as a terminal does.
void free_right_half() {
    int y, x;
    getyx(stdscr, y, x);
    cchar_t cell;
    if (x == 0 || win_wch(stdscr, &cell) == ERR) return;
    attr_t count = cell.attr & A_CHARTEXT;
    if (count > 1 && count < 32) {
        mvaddch(y, x - 1, ' ');
        move(y, x);
    }
}

} // namespace

void term_start() {
    setlocale(LC_ALL, "");
    initscr();
    clear();
    nonl();
    noecho();
    // Raw rather than cbreak: ctrl-C, ctrl-\ and ctrl-S must arrive as keys, not as signals
    // or flow control, so that every quit goes through the question about unsaved changes.
    raw();
    keypad(stdscr, TRUE);
    scrollok(stdscr, TRUE);
    // ESC ends a line edit: waiting a whole second to tell it from a function key is too long.
    set_escdelay(25);
    // Colours, on the terminal's own background, for the series of a chart.
    colours = has_colors() && start_color() == OK && use_default_colors() == OK && COLORS >= 8;
    if (colours) {
        const short foreground[] = {COLOR_BLUE,    COLOR_RED,  COLOR_GREEN,
                                    COLOR_MAGENTA, COLOR_CYAN, COLOR_YELLOW};
        for (short i = 0; i < 6; i++)
            init_pair(static_cast<short>(i + 1), foreground[i], -1);
    }
    active = true;
}

void term_end() {
    if (!active) return;
    keypad(stdscr, FALSE);
    endwin();
    active = false;
}

void term_line_mode() {
    if (!active) return;
    echo();
    noraw();
    nocbreak();
    nl();
    keypad(stdscr, FALSE);
    reset_shell_mode();
}

void term_screen_mode() {
    if (!active) return;
    reset_prog_mode();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
}

const char *term_unavailable() {
    if (!isatty(STDIN_FILENO))
        return "standard input is not a terminal; use -b to run commands from it";
    if (!isatty(STDOUT_FILENO))
        return "standard output is not a terminal; use -b to run without a screen";
    return nullptr;
}

bool term_active() {
    return active;
}

int term_getkey() {
    // A blocking read fails only when the terminal has gone away; a few failures in a row
    // end the input rather than spinning on it.
    for (int failures = 0; failures < 50;) {
        int ch = getch();
        if (ch == ERR) {
            failures++;
            continue;
        }
        return decode(ch);
    }
    return TERM_KEY_NONE;
}

int term_lines() {
    return active ? LINES : 25;
}
int term_cols() {
    return active ? COLS : 80;
}
void term_move(int row, int col) {
    move(row, col);
}
void term_addch(int ch) {
    free_right_half();
    addch(static_cast<chtype>(static_cast<unsigned char>(ch)));
}
void term_addstr(const char *text) {
    free_right_half();
    addstr(text);
}
void term_clrtoeol() {
    clrtoeol();
}
void term_clrtobot() {
    clrtobot();
}
void term_clear() {
    clear();
}
void term_standout(bool on) {
    if (on)
        standout();
    else
        standend();
}
bool term_has_colours() {
    return active && colours;
}
void term_colour(int colour) {
    if (term_has_colours()) color_set(static_cast<short>(colour), nullptr);
}
bool term_unicode() {
    return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}
void term_restyle(int row, int col, int length) {
    int y, x;
    getyx(stdscr, y, x);
    attr_t attrs;
    short pair;
    wattr_get(stdscr, &attrs, &pair, nullptr);
    mvchgat(row, col, length, attrs & A_STANDOUT, pair, nullptr);
    move(y, x);
}

void term_refresh() {
    refresh();
}
void term_repaint_all() {
    clearok(stdscr, TRUE);
}
void term_get_cursor(int &row, int &col) {
    getyx(stdscr, row, col);
}

int term_char_at(int row, int col, bool *standout) {
    int y, x;
    getyx(stdscr, y, x);
    cchar_t cell;
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t attrs = 0;
    short pair = 0;
    if (mvin_wch(row, col, &cell) == ERR || getcchar(&cell, text, &attrs, &pair, nullptr) == ERR)
        text[0] = L' ';
    move(y, x);
    if (standout) *standout = (attrs & A_STANDOUT) != 0;
    return static_cast<int>(text[0]);
}
