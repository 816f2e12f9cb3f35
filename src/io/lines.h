// Command lines read from a stream (a data file, standard input in batch mode): each line is
// taken whole, up to a megabyte, so that no command is ever run in part.
#pragma once
#include <cstdio>
#include <string>

// The longest line that is run, without its line end.
constexpr size_t MAX_LINE_LENGTH = 1 << 20;

enum line_read {
    LINE_END_OF_INPUT, // nothing was left to read
    LINE_READ,         // text holds the line without its line end
    LINE_TOO_LONG,     // the line was longer than MAX_LINE_LENGTH and has been skipped whole
    LINE_WITH_NUL,     // the line holds a NUL byte, which would end its text early: not to be run
};
// The message that refuses a line holding a NUL byte.
constexpr const char *NUL_LINE_MESSAGE = "Line holds a NUL byte: not run";

// Reads the next line of the stream into text.
line_read read_command_line(FILE *in, std::string &text);
