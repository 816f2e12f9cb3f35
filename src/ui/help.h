// The built-in help: paged screens chosen by letter.
#pragma once

// Runs the help dialogue until q or Q, then asks for a full redraw.
void help();
// The screen a key chooses: B to P (either case) their own, q or Q -1 (leave help), any
// other key the overview (0).
int help_screen_for_key(int key);
// The text of the screens: each a null-terminated list of lines, the overview first.
extern const char *const *const help_screens[16];

// Draws help screen `screen` (0 is the overview, 1 to 15 are B to P) and returns the next key.
int show_help_screen(int screen);
