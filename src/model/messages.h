// Every message the program shows, with its kind: one row each, so that a new message is
// classified where it is written down. A script ends with status 1 when a failure was shown;
// notices (work done, with something worth knowing) and progress (success, prompts, how far
// long work has come) leave its status alone.
#pragma once

enum class message_kind { failure, notice, progress };

// The kind of a message by its format, as show_message or show_status was given it; a format
// without a row is a failure.
message_kind message_kind_of(const char *format);
// Whether the format has a row.
bool message_is_listed(const char *format);
