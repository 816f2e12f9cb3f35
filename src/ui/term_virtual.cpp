// An in-memory terminal: a grid of characters with their standout bit and a queue of keys.
// Tests type keys into it and read the screen back as text. As on a real terminal a wide
// character takes two cells and a mark joins the character before it.
#include "ui/term_virtual.h"

#include <deque>
#include <unistd.h>
#include <vector>

#include "model/text_width.h"
#include "ui/term.h"

namespace {

struct screen_cell {
    std::string text = " "; // the character's bytes with its marks; empty in a right half
    bool standout = false;
    bool right_half = false; // the second cell of a wide character
    int colour = 0;
};

int lines = 25, cols = 80;
std::vector<screen_cell> grid(25 * 80);
int cur_row = 0, cur_col = 0;
bool standout_on = false;
int colour_on = 0;
bool has_colours = false, unicode = true;
bool active = false;
int repaints = 0;
std::deque<int> keys;
bool wait_for_keys = false;
std::deque<std::pair<int, int>> resizes; // the new sizes of the TERM_KEY_RESIZE keys queued

screen_cell &at(int r, int c) {
    return grid[r * cols + c];
}

// The bytes of a character being written one byte at a time.
std::string pending;

// A wide character that loses one of its halves leaves a blank in the other.
void free_cell(int r, int c) {
    if (at(r, c).right_half && c > 0) at(r, c - 1) = screen_cell{" ", at(r, c - 1).standout};
    if (c + 1 < cols && at(r, c + 1).right_half)
        at(r, c + 1) = screen_cell{" ", at(r, c + 1).standout};
}

void advance(int width) {
    // Like curses, writing the last column of a line wraps to the next.
    cur_col += width;
    if (cur_col >= cols && cur_row < lines - 1) {
        cur_col = 0;
        cur_row++;
    }
}

void put_character(const std::string &bytes, int width) {
    if (width == 0) {
        int c = cur_col - 1;
        if (c >= 0 && at(cur_row, c).right_half) c--;
        if (c >= 0) at(cur_row, c).text += bytes;
        return;
    }
    if (cur_col >= cols) return;
    if (width == 2 && cur_col == cols - 1) {
        // No room for both halves: the character goes to the next line.
        free_cell(cur_row, cur_col);
        at(cur_row, cur_col) = screen_cell{" ", standout_on};
        advance(1);
    }
    free_cell(cur_row, cur_col);
    if (width == 2) free_cell(cur_row, cur_col + 1);
    at(cur_row, cur_col) = screen_cell{bytes, standout_on, false, colour_on};
    if (width == 2) at(cur_row, cur_col + 1) = screen_cell{"", standout_on, true, colour_on};
    advance(width);
}

// Takes the bytes gathered so far as the characters they make; those that make none show
// as "?".
void flush_pending() {
    size_t i = 0;
    while (i < pending.size()) {
        text_char c = next_char(pending.data() + i, pending.size() - i);
        if (c.valid)
            put_character(pending.substr(i, static_cast<size_t>(c.bytes)), char_width(c));
        else
            put_character("?", 1);
        i += static_cast<size_t>(c.bytes);
    }
    pending.clear();
}

// How many bytes a character that starts with this byte has (1 for one that starts none).
size_t sequence_length(unsigned char first) {
    if ((first & 0xe0) == 0xc0) return 2;
    if ((first & 0xf0) == 0xe0) return 3;
    if ((first & 0xf8) == 0xf0) return 4;
    return 1;
}

} // namespace

void vterm_set_size(int l, int c) {
    lines = l;
    cols = c;
    grid.assign(static_cast<size_t>(l) * c, screen_cell{});
    cur_row = cur_col = 0;
    pending.clear();
    colour_on = 0;
    has_colours = false;
    unicode = true;
}
void vterm_set_abilities(bool colours, bool utf8) {
    has_colours = colours;
    unicode = utf8;
}
int vterm_colour_at(int row, int col) {
    return at(row, col).colour;
}
void vterm_push_keys(const std::string &text) {
    for (unsigned char ch : text)
        keys.push_back(ch);
}
void vterm_push_key(int key) {
    keys.push_back(key);
}
void vterm_push_resize(int l, int c) {
    keys.push_back(TERM_KEY_RESIZE);
    resizes.emplace_back(l, c);
}
void vterm_clear_keys() {
    keys.clear();
    resizes.clear();
}
void vterm_wait_when_empty(bool wait) {
    wait_for_keys = wait;
}
int vterm_keys_left() {
    return static_cast<int>(keys.size());
}
int vterm_repaints() {
    return repaints;
}

std::string vterm_line(int row) {
    std::string s;
    if (row < 0 || row >= lines) return s;
    for (int c = 0; c < cols; c++)
        s += at(row, c).text;
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string vterm_standout_mask(int row) {
    std::string s;
    if (row < 0 || row >= lines) return s;
    for (int c = 0; c < cols; c++)
        s += at(row, c).standout ? '#' : ' ';
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

void term_start() {
    active = true;
    term_clear();
}
void term_end() {
    active = false;
}
void term_line_mode() {}
void term_screen_mode() {}
const char *term_unavailable() {
    return nullptr;
}
bool term_active() {
    return active;
}

int term_getkey() {
    if (keys.empty() && wait_for_keys) pause();
    if (keys.empty()) return TERM_KEY_NONE;
    int k = keys.front();
    keys.pop_front();
    if (k == TERM_KEY_RESIZE && !resizes.empty()) {
        vterm_set_size(resizes.front().first, resizes.front().second);
        resizes.pop_front();
    }
    return k;
}

int term_lines() {
    return lines;
}
int term_cols() {
    return cols;
}

void term_move(int row, int col) {
    flush_pending();
    if (row < 0 || row >= lines || col < 0 || col >= cols) return;
    cur_row = row;
    cur_col = col;
}

void term_addch(int ch) {
    if (cur_row >= lines) return;
    unsigned char byte = static_cast<unsigned char>(ch);
    if ((byte & 0xc0) == 0x80 && !pending.empty()) {
        pending += static_cast<char>(byte);
        if (pending.size() == sequence_length(static_cast<unsigned char>(pending[0])))
            flush_pending();
        return;
    }
    flush_pending();
    if (ch == '\n') {
        term_clrtoeol();
        cur_col = 0;
        if (cur_row < lines - 1) cur_row++;
        return;
    }
    pending += static_cast<char>(byte);
    if (sequence_length(byte) == 1) flush_pending();
}

void term_addstr(const char *text) {
    for (; *text; text++)
        term_addch(static_cast<unsigned char>(*text));
    flush_pending();
}

void term_clrtoeol() {
    flush_pending();
    for (int c = cur_col; c < cols; c++)
        at(cur_row, c) = screen_cell{};
}

void term_clrtobot() {
    term_clrtoeol();
    for (int r = cur_row + 1; r < lines; r++)
        for (int c = 0; c < cols; c++)
            at(r, c) = screen_cell{};
}

void term_clear() {
    grid.assign(static_cast<size_t>(lines) * cols, screen_cell{});
    cur_row = cur_col = 0;
}

bool term_has_colours() {
    return has_colours;
}
void term_colour(int colour) {
    colour_on = has_colours ? colour : 0;
}
bool term_unicode() {
    return unicode;
}
void term_standout(bool on) {
    standout_on = on;
}
void term_restyle(int row, int col, int length) {
    if (row < 0 || row >= lines) return;
    for (int c = col < 0 ? 0 : col; c < col + length && c < cols; c++)
        at(row, c).standout = standout_on;
}

void term_refresh() {}
void term_repaint_all() {
    repaints++;
}
void term_get_cursor(int &row, int &col) {
    flush_pending();
    row = cur_row;
    col = cur_col;
}

int term_char_at(int row, int col, bool *standout) {
    if (row < 0 || row >= lines || col < 0 || col >= cols) return ' ';
    flush_pending();
    if (standout) *standout = at(row, col).standout;
    if (at(row, col).right_half && col > 0) col--;
    const std::string &text = at(row, col).text;
    return static_cast<int>(next_char(text.data(), text.size()).code);
}
