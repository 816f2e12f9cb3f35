// The engine's host on the screen: the terminal lent to a program and taken back, the repaint
// after a program that wrote over the screen, and the screen size. Messages and questions live
// in message.cpp and prompt.cpp, the fatal exit in startup.cpp. The reset of the interface's
// state, for reset_all_state, is here too.
#include <cstdio>

#include "model/host.h"
#include "ui/chart_view.h"
#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "ui/startup.h"
#include "ui/term.h"

// The terminal itself is left as it is: a reset starts the sheet again, not the screen.
void reset_host() {
    reset_startup();
    clear_message();
    reset_key_loop();
    reset_line_editor();
    reset_screen();
    reset_progress_display();
    reset_chart_view();
}

void lend_terminal() {
    leave_screen_mode();
}

void take_back_terminal(bool wait_for_return) {
    if (!term_active()) return;
    if (wait_for_return) {
        fputs("Press RETURN to continue ", stdout);
        fflush(stdout);
        read_key();
    }
    enter_screen_mode();
}

void repaint_after_program() {
    if (term_active()) term_repaint_all();
}

int screen_lines() {
    return term_lines();
}

int screen_cols() {
    return term_cols();
}
