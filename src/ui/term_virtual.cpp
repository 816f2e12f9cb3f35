// An in-memory terminal: a grid of characters with their standout bit and a queue of keys.
// Tests type keys into it and read the screen back as text.
#include "ui/term_virtual.h"

#include <deque>
#include <unistd.h>
#include <vector>

#include "ui/term.h"

namespace {

struct screen_cell {
    char ch = ' ';
    bool standout = false;
};

int lines = 25, cols = 80;
std::vector<screen_cell> grid(25 * 80);
int cur_row = 0, cur_col = 0;
bool standout_on = false;
bool active = false;
int repaints = 0;
std::deque<int> keys;
bool wait_for_keys = false;
std::deque<std::pair<int, int>> resizes; // the new sizes of the TERM_KEY_RESIZE keys queued

screen_cell &at(int r, int c) {
    return grid[r * cols + c];
}

} // namespace

void vterm_set_size(int l, int c) {
    lines = l;
    cols = c;
    grid.assign(static_cast<size_t>(l) * c, screen_cell{});
    cur_row = cur_col = 0;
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
        s += at(row, c).ch;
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
    if (row < 0 || row >= lines || col < 0 || col >= cols) return;
    cur_row = row;
    cur_col = col;
}

void term_addch(int ch) {
    if (cur_row >= lines) return;
    if (ch == '\n') {
        term_clrtoeol();
        cur_col = 0;
        if (cur_row < lines - 1) cur_row++;
        return;
    }
    if (cur_col >= cols) return;
    at(cur_row, cur_col) = screen_cell{static_cast<char>(ch), standout_on};
    // Like curses, writing the last column of a line wraps to the next.
    if (++cur_col >= cols && cur_row < lines - 1) {
        cur_col = 0;
        cur_row++;
    }
}

void term_addstr(const char *text) {
    for (; *text; text++)
        term_addch(static_cast<unsigned char>(*text));
}

void term_clrtoeol() {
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
    row = cur_row;
    col = cur_col;
}

int term_char_at(int row, int col, bool *standout) {
    if (row < 0 || row >= lines || col < 0 || col >= cols) return ' ';
    if (standout) *standout = at(row, col).standout;
    return static_cast<unsigned char>(at(row, col).ch);
}
