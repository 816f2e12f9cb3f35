// The terminal seam: the few screen operations the program uses. The program links the
// curses back end; the tests link an in-memory screen with a scripted keyboard.
#pragma once

// Decoded function keys, as term_getkey returns them (ordinary characters are below 256).
enum term_key {
    TERM_KEY_DOWN = 0x102,
    TERM_KEY_UP,
    TERM_KEY_LEFT,
    TERM_KEY_RIGHT,
    TERM_KEY_HOME,
    TERM_KEY_BACKSPACE,
    TERM_KEY_F0 = 0x108, // TERM_KEY_F0 + n is function key n
    TERM_KEY_DC = 0x14a,
    TERM_KEY_NPAGE = 0x152,
    TERM_KEY_PPAGE,
    TERM_KEY_ENTER = 0x157,
    TERM_KEY_A1 = 0x15c,
    TERM_KEY_A3,
    TERM_KEY_B2,
    TERM_KEY_C1,
    TERM_KEY_C3,
    TERM_KEY_FIND = 0x16a,
    TERM_KEY_HELP = 0x16b,
    TERM_KEY_SELECT = 0x181,
    TERM_KEY_RESIZE = 0x19a, // the terminal changed size
    TERM_KEY_NONE = -1,      // no key can be read any more (end of input)
};
constexpr int term_key_f(int n) {
    return TERM_KEY_F0 + n;
}

void term_start();       // full-screen mode: cleared screen, no echo, cbreak, keypad
void term_end();         // back to the ordinary terminal for good
void term_line_mode();   // echo, no cbreak, no keypad: ordinary line input for a while
void term_screen_mode(); // cbreak, no echo, keypad: back from term_line_mode
bool term_active();      // full-screen mode is on
// Why full-screen mode cannot start (standard input or output is not a terminal), or nullptr.
const char *term_unavailable();

int term_getkey(); // one key without echo; decoded function keys as term_key

int term_lines();
int term_cols();
void term_move(int row, int col);
void term_addch(int ch);
void term_addstr(const char *text);
void term_clrtoeol();
void term_clrtobot();
void term_clear();
void term_standout(bool on);
// Whether the terminal shows colours; the colour of what is written next: 0 the terminal's own,
// 1 to 6 blue, red, green, magenta, cyan and yellow (no effect without colours).
bool term_has_colours();
void term_colour(int colour);
// Whether the terminal takes UTF-8 beyond ASCII (the locale's character set is UTF-8).
bool term_unicode();
// Gives `length` characters from (row, col) the current standout setting, leaving the
// characters themselves (any text, wide characters included) as they are.
void term_restyle(int row, int col, int length);
void term_refresh();
void term_repaint_all(); // the next refresh redraws the whole screen
void term_get_cursor(int &row, int &col);
// The character at (row, col) and whether it is in standout.
int term_char_at(int row, int col, bool *standout);
