// External functions (@ext): a command run through the shell with a number as its last
// argument, whose first line of output becomes a string value. Runs only while extfun is on.
#pragma once
#include <cstddef>

// The result of the most recent successful @ext call from any cell; null until the first.
extern char *ext_last_result;
// Bytes allocated for ext_last_result.
extern size_t ext_last_size;
// Forgets the last result, as at start-up.
void reset_external();

// Runs "command number" (command owned, may be null) and returns an owned copy of the first
// output line, or of the last good result (empty when none) when the call cannot run or gives
// nothing. Never null.
char *run_external(char *command, double number);
