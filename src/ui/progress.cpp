// The engine's long work on the message line. The engine reports every few thousand steps, so
// the clock is read once per report; nothing is drawn until the work has lasted, and no more
// often than a few times a second.
#include "ui/progress.h"

#include <cstdio>
#include <ctime>

#include "model/globals.h"
#include "model/host.h"
#include "ui/message.h"
#include "ui/startup.h"
#include "ui/term.h"

namespace {

double monotonic_seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct progress_display {
    bool running = false; // work has begun and not ended
    bool shown = false;   // its progress is on the message line
    double began = 0, shown_at = 0;
};
progress_display display;

} // namespace

double (*progress_clock)() = monotonic_seconds;

void show_progress(const char *what, int percent) {
    if (batch_mode || !term_active()) return;
    double now = progress_clock();
    if (!display.running) {
        display = progress_display{};
        display.running = true;
        display.began = now;
        return;
    }
    if (now - display.began < progress_delay) return;
    if (display.shown && now - display.shown_at < progress_update_interval) return;
    char text[PATH_SIZE + 96];
    if (percent < 0)
        snprintf(text, sizeof text, "%s...", what);
    else
        snprintf(text, sizeof text, "%s: %d%%", what, percent);
    draw_message_line(text);
    display.shown = true;
    display.shown_at = now;
}

// The message line shows again what it showed before the work: the last message, or nothing.
void end_progress() {
    if (display.shown && term_active()) draw_message_line(last_message());
    display = progress_display{};
}

void reset_progress_display() {
    display = progress_display{};
    progress_clock = monotonic_seconds;
}
