// External functions: @ext runs "command number" through the shell and takes the first line
// the command prints. Every call that cannot run, or gets nothing, falls back on the last good
// result of any @ext in the sheet, so a sheet keeps showing something sensible.
#include "eval/external.h"

#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "model/alloc.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/pipes.h"

char *ext_last_result = nullptr;
size_t ext_last_size = 0;

void reset_external() {
    if (ext_last_result != nullptr) velaxfree(ext_last_result);
    ext_last_result = nullptr;
    ext_last_size = 0;
}

namespace {

const int command_size = 1024;
const int result_size = 1023; // one line of output with its terminator
const size_t growth_slack = 39;

char *copy_of_last_result() {
    return velaxstrdup(ext_last_result != nullptr ? ext_last_result : "");
}

void keep_result(const char *text) {
    size_t needed = strlen(text) + 1;
    if (needed > ext_last_size) {
        // Grow with some slack so that slightly longer results do not reallocate every time.
        ext_last_size = needed + growth_slack;
        ext_last_result = static_cast<char *>(velaxrealloc(ext_last_result, ext_last_size));
    }
    memcpy(ext_last_result, text, needed);
}

void release(char *text) {
    if (text != nullptr) velaxfree(text);
}

} // namespace

char *run_external(char *command, double number) {
    if (!extfun) {
        bool none = ext_last_result == nullptr || ext_last_result[0] == '\0';
        show_message("Warning: external functions disabled; using %s value",
                     none ? "null" : "previous");
        release(command);
        return copy_of_last_result();
    }
    if (command == nullptr || command[0] == '\0') {
        show_message("Warning: external function given null command name");
        eval_error = ERROR;
        release(command);
        return copy_of_last_result();
    }

    char line[command_size];
    int length = snprintf(line, sizeof line, "%s %g", command, number);
    release(command);
    if (length < 0 || length >= command_size) {
        // A cut command line would run something other than what the formula says.
        show_message("Warning: external function command line too long");
        eval_error = ERROR;
        return copy_of_last_result();
    }

    show_status("Running external function...");
    FILE *output = open_pipe(line, "r");
    if (output == nullptr) {
        show_message("Warning: running \"%s\" failed", line);
        eval_error = ERROR;
        return copy_of_last_result();
    }
    char text[result_size];
    if (fgets(text, sizeof text, output) == nullptr) {
        show_message("Warning: external function returned nothing");
    } else {
        clear_message();
        text[strcspn(text, "\n")] = '\0';
        keep_result(text);
    }
    close_pipe(output);
    return copy_of_last_result();
}
