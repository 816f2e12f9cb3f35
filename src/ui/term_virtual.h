// Controls of the in-memory terminal that the tests link instead of curses.
#pragma once
#include <string>

void vterm_set_size(int lines, int cols); // default 80 x 25; clears the screen
void vterm_push_keys(const std::string &keys);
void vterm_push_key(int key);
// A resize among the keys: when it is read the screen takes the new size, cleared (so only what
// the program draws again shows), and TERM_KEY_RESIZE is the key.
void vterm_push_resize(int lines, int cols);
void vterm_clear_keys();
// With true, reading a key when none is left waits for a signal, as a terminal where nobody
// types would; the read then ends the input. Off by default: the input ends at once.
void vterm_wait_when_empty(bool wait);
int vterm_keys_left();
std::string vterm_line(int row);          // the line as text, trailing blanks removed
std::string vterm_standout_mask(int row); // '#' where standout, ' ' elsewhere, trimmed
int vterm_repaints();
// What the terminal can show, for the drawings that depend on it: colours (off by default) and
// UTF-8 (on by default). vterm_set_size brings both back to their defaults.
void vterm_set_abilities(bool colours, bool unicode);
int vterm_colour_at(int row, int col); // the colour (0 to 6) the character was written in // how
                                       // many full repaints were asked for
