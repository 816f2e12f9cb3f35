// Driving the key loop through the virtual terminal.
#include "support/screen.h"
#include "model/globals.h"
#include "support/sheet.h"
#include "ui/keyloop.h"
#include "ui/startup.h"
#include "ui/term.h"
#include "ui/term_virtual.h"

void start_screen(int lines, int cols) {
    vterm_set_size(lines, cols);
    vterm_clear_keys();
    // Starts the display only when it is not already active, so later calls reuse it at the new
    // size.
    if (!term_active()) start_display();
    fresh_sheet();
    full_redraw++;
}

void type_keys(const std::string &keys) {
    // The keys are queued first; the key loop then consumes them.
    vterm_push_keys(keys);
    run_key_loop();
}

std::string screen_line(int row) {
    return vterm_line(row);
}
