// Arbitrary command lines for the parser: each input is cut into lines that are parsed and
// performed on a small sheet, which is recalculated after each, so the sanitizers watch the
// lexer, the grammar, the command actions and the evaluators together. File commands run in a
// scratch directory, and any cell of the whole table may be named.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>

#include "fuzz_lines.h"
#include "fuzz_reset.h"
#include "model/globals.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"

namespace {

// Whether a file that a get or merge may read holds a file command (other than an mdir inside),
// read in the pieces that the data-file reader takes (a line, or INPUT_LINE_SIZE - 1 bytes of a
// longer one). Files are written only by the sheet's own commands, and a listing holds labels as
// they were typed, so a file may hold lines no filter has seen; reading one that names another file
// is refused.
bool holds_file_commands(const char *path) {
    FILE *in = fopen(path, "rb");
    if (in == nullptr) return false;
    bool found = false;
    char piece[INPUT_LINE_SIZE];
    while (!found && fgets(piece, sizeof piece, in) != nullptr) {
        snprintf(input_line, sizeof input_line, "%s", piece);
        bool inside;
        int command = file_command(inside);
        // The macro directory that a saved sheet names is harmless when it stays inside.
        found = command != 0 && !(command == S_MDIR && inside);
    }
    fclose(in);
    return found;
}

// Whether any file in the scratch directory holds a file command: a read of it could then name
// or write files that no filter has seen.
bool scratch_files_name_files() {
    DIR *dir = opendir(scratch_dir);
    if (dir == nullptr) abort();
    bool found = false;
    while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        if (holds_file_commands((std::string(scratch_dir) + "/" + entry->d_name).c_str())) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

void run(const char *text, size_t length) {
    int command = copy_line(text, length);
    if (command < 0) return;
    // A read may reach any file an earlier line wrote; one that names files itself is left
    // unread, so that every file command that runs is one the filter has seen.
    if ((command == S_GET || command == S_MERGE) && scratch_files_name_files()) return;
    copy_line(text, length);
    edit_pos = 0;
    parse_line();
    edit_pos = -1;
    parse_error_shown = false;
    // External functions run programs; they stay off whatever the line said.
    extfun = 0;
    recalc_all();
}

void run(const char *line) {
    run(line, strlen(line));
}

void fresh_sheet() {
    reset_for_next_input();
    run("let A0 = 1");
    run("let B1 = A0*2+@sum(A0:A3)");
    run("label C2 = \"text\"");
    run("define \"abc\" A0:B1");
    run("define \"one\" C2");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    start_fuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fresh_sheet();
    const char *text = reinterpret_cast<const char *>(data);
    size_t start = 0;
    for (int lines = 0; start < size && lines < 8; lines++) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            end++;
        run(text + start, end - start);
        start = end + 1;
    }
    return 0;
}
