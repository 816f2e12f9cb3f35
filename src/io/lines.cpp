// Whole command lines from a stream. A line longer than the limit is read to its end but not
// kept, so one runaway line costs no more memory than the limit and leaves the next line intact.
#include "io/lines.h"

// The program has one thread: the stream needs no lock for each character.
line_read read_command_line(FILE *in, std::string &text) {
    text.clear();
    bool too_long = false;
    int ch = getc_unlocked(in);
    if (ch == EOF) return LINE_END_OF_INPUT;
    for (; ch != EOF && ch != '\n'; ch = getc_unlocked(in)) {
        if (too_long) continue;
        if (text.size() == MAX_LINE_LENGTH) {
            too_long = true;
            text.clear();
            continue;
        }
        text.push_back(static_cast<char>(ch));
    }
    return too_long ? LINE_TOO_LONG : LINE_READ;
}
