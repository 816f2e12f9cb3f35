// How far long work has come: reading or writing a file, a recalculation. The work counts its
// steps (lines, records, rows, cells) with progress_due, a counter and no more, and only once in
// every progress_interval steps works out how far it is for progress_report, which tells the
// host. Work begun inside other work (a file read by a file being read, the recalculation of a
// file read by a file) reports nothing of its own: the outer work's progress goes on.
#pragma once

// Steps between two reports: frequent enough for a few updates a second on any sheet worth
// reporting on, rare enough to cost nothing against the steps themselves.
constexpr int progress_interval = 1024;
extern int progress_countdown;

// Begins a piece of work of `total` steps (0 or less when its end cannot be known) named by the
// format ("Reading \"%s\""); the host hears of it at once.
void progress_begin(long long total, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Counts one step; true once in every progress_interval steps, when the caller reports.
inline bool progress_due() {
    if (--progress_countdown > 0) return false;
    progress_countdown = progress_interval;
    return true;
}
// The work has done `done` of its total steps. A report of work inside other work is dropped.
void progress_report(long long done);
// The work begun last has ended.
void progress_end();
// No work in progress, for reset_all_state.
void reset_progress();
