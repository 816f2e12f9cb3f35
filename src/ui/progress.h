// The progress of long work on the screen: shown on the message line once the work has lasted
// half a second, updated a few times a second, and the message line put back as it was when
// the work ends. Batch mode shows nothing.
#pragma once

// The clock the progress is timed by, in seconds from any fixed point: the monotonic clock
// unless a test puts its own in place. reset_progress_display puts the monotonic one back.
extern double (*progress_clock)();

// How long work runs before its progress shows, and the least time between two updates.
constexpr double progress_delay = 0.5;
constexpr double progress_update_interval = 0.25;

// No work in progress and the monotonic clock, for reset_host.
void reset_progress_display();
