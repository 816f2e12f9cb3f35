// The built-in help: paged screens chosen by letter.
#pragma once

// Runs the help dialogue until q or Q, then asks for a full redraw.
void help();
// Draws help screen `screen` (0 is the overview, 1 to 15 are B to P) and returns the next key.
int show_help_screen(int screen);
