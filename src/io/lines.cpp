// Whole command lines from a stream. A line longer than the limit is read to its end but not
// kept, so one runaway line costs no more memory than the limit and leaves the next line intact.
// A NUL byte is reported rather than passed on: the parser takes text up to its first NUL, and
// would run the line's beginning as if it were the whole line.
#include "io/lines.h"

// The program has one thread: the stream needs no lock for each character.
line_read read_command_line(FILE *in, std::string &text) {
    text.clear();
    bool too_long = false, nul = false;
    int ch = getc_unlocked(in);
    if (ch == EOF) return LINE_END_OF_INPUT;
    for (; ch != EOF && ch != '\n'; ch = getc_unlocked(in)) {
        if (too_long) continue;
        if (ch == '\0') nul = true;
        if (text.size() == MAX_LINE_LENGTH) {
            too_long = true;
            text.clear();
            continue;
        }
        text.push_back(static_cast<char>(ch));
    }
    if (too_long) return LINE_TOO_LONG;
    return nul ? LINE_WITH_NUL : LINE_READ;
}
