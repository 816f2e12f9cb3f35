// A started virtual screen with the key loop's own state back at its start-up values, for the
// tests of the key loop, the screen and the motions.
#pragma once
#include "model/globals.h"
#include "model/host.h"
#include "support/screen.h"
#include "support/sheet.h"
#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/term_virtual.h"

inline void fresh_screen(int lines = 25, int cols = 80) {
    start_screen(lines, cols);
    range_selecting = 0;
    range_anchor_row = range_anchor_col = 0;
    mark_row = mark_col = 0;
    show_value_cells = show_formulas = 0;
    number_entry = 0;
    reset_line_editor();
    clear_message();
}
