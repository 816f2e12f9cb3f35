// The work in progress and how it is told to the host; see progress.h.
#include "model/progress.h"

#include <cstdarg>
#include <cstdio>

#include "model/globals.h"
#include "model/host.h"

int progress_countdown = progress_interval;

namespace {

struct progress_state {
    int depth = 0; // pieces of work begun and not ended; the first one reports
    long long total = 0;
    char what[PATH_SIZE + 64] = "";
};
progress_state work;

int percent_of(long long done) {
    if (work.total <= 0) return -1;
    if (done <= 0) return 0;
    if (done >= work.total) return 100;
    return static_cast<int>(done * 100 / work.total);
}

} // namespace

void progress_begin(long long total, const char *format, ...) {
    if (work.depth++ > 0) return;
    work.total = total;
    va_list args;
    va_start(args, format);
    vsnprintf(work.what, sizeof work.what, format, args);
    va_end(args);
    progress_countdown = progress_interval;
    show_progress(work.what, percent_of(0));
}

void progress_report(long long done) {
    if (work.depth == 1) show_progress(work.what, percent_of(done));
}

void progress_end() {
    if (work.depth == 0) return;
    if (--work.depth == 0) end_progress();
}

void reset_progress() {
    work = progress_state{};
    progress_countdown = progress_interval;
}
