// The message line: the one place through which every part reports. On the screen the text
// goes to line 1; without a screen (batch use, tests of the sheet alone) it goes to stderr.
#pragma once

void show_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void clear_message();
// The text of the last message shown (empty after clear_message), for callers and tests.
const char *last_message();
