// The message line: the one place through which every part reports. On the screen the text
// goes to line 1; without a screen (batch use, tests of the sheet alone) it goes to stderr.
//
// A message reports a failure unless it is shown with show_status. The few messages of the
// command lines that report success or progress ("File "x" written.", "Running external
// function...") and the questions that batch mode answers are statuses; every other message
// (a refused command, a file that cannot be read, a syntax error) counts as a failure, and
// batch mode ends with status 1 once one was shown. Only batch mode reads the mark, so the
// messages that only keys on the screen bring need no sorting.
#pragma once

void show_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A message that reports success or progress: shown as any other, but not a failure.
void show_status(const char *format, ...) __attribute__((format(printf, 1, 2)));
void clear_message();
// The text of the last message shown (empty after clear_message), for callers and tests.
const char *last_message();
// Whether a failure was reported since the program started (or forget_failures was called).
bool failure_reported();
void forget_failures();
