// A started virtual screen of the given size with the whole program back at its start-up state,
// for the tests of the key loop, the screen and the motions.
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
}
