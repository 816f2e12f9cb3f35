// The message line of the engine's host: on the screen the text goes to line 1; without a
// screen it goes to standard error, in batch mode as "vela: line N: text".
#include "ui/message.h"
#include "model/host.h"
#include "model/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "model/globals.h"
#include "model/text_width.h"
#include "ui/screen.h"
#include "ui/startup.h"
#include "ui/term.h"

namespace {
char last[1024];
const int message_row = 1;
bool failed = false;

void show_last() {
    if (term_active()) {
        draw_message_line(last);
    } else {
        // One message is one line, whatever line ends its text holds. Text from a file (a
        // label, a file name) reaches the terminal with its control characters shown, so an
        // escape sequence in it cannot retitle or clear the terminal.
        std::string text;
        for (const char *p = last; *p != '\0'; p++)
            if (*p != '\n') text += *p;
        std::string shown;
        append_terminal_text(shown, text.data(), text.size());
        if (batch_mode) fprintf(stderr, "%s: line %d: ", program_name, batch_line);
        fprintf(stderr, "%s\n", shown.c_str());
    }
}

} // namespace

void draw_message_line(const char *message) {
    int row, col;
    term_get_cursor(row, col);
    term_move(message_row, 0);
    term_clrtoeol();
    // A message ends at the edge of the screen rather than spilling onto the sheet.
    std::string text;
    for (const char *p = message; *p != '\0'; p++)
        if (*p != '\n') text += *p;
    std::string shown;
    append_shown(shown, text.data(), text.size(), term_cols() - 1);
    term_addstr(shown.c_str());
    term_move(row, col);
    term_refresh();
}

namespace {

// A message or a status: the same line. A message counts as a failure when the table of
// messages says it is one; a status never does.
void show(bool may_fail, const char *format, va_list args) {
    vsnprintf(last, sizeof last, format, args);
    if (may_fail && message_kind_of(format) == message_kind::failure) failed = true;
    show_last();
}

} // namespace

void show_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    show(true, format, args);
    va_end(args);
}

void show_status(const char *format, ...) {
    va_list args;
    va_start(args, format);
    show(false, format, args);
    va_end(args);
}

void clear_message() {
    last[0] = '\0';
    if (term_active()) {
        int row, col;
        term_get_cursor(row, col);
        term_move(message_row, 0);
        term_clrtoeol();
        term_move(row, col);
    }
}

const char *last_message() {
    return last;
}

bool failure_reported() {
    return failed;
}

void forget_failures() {
    failed = false;
}
