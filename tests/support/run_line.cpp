// Running a command line as the user would type it.
#include <cstdio>

#include "model/globals.h"
#include "sheet/parse.h"
#include "support/sheet.h"

bool run_line(const std::string &line) {
    snprintf(input_line, sizeof input_line, "%s", line.c_str());
    edit_pos = 0;
    bool overflowed = parse_line();
    edit_pos = -1;
    return overflowed;
}
