// The state every fuzz input starts from: a scratch directory to run file commands in, emptied
// before each input, and a sheet rebuilt from nothing with the options, names, current file and
// messages of a fresh start, so that no input depends on what the ones before it left behind.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "edit/cell_commands.h"
#include "eval/eval.h"
#include "eval/recalc.h"
#include "fuzz_lines.h"
#include "io/datafile.h"
#include "io/files.h"
#include "lang/parse.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "ui/startup.h"
#include "ui/term_virtual.h"

namespace {

char scratch_dir[] = "/tmp/vela-fuzz-XXXXXX";

// Removes every file in the scratch directory (commands cannot make directories in it).
void empty_scratch_dir() {
    DIR *dir = opendir(scratch_dir);
    if (dir == nullptr) abort();
    while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        unlink((std::string(scratch_dir) + "/" + entry->d_name).c_str());
    }
    closedir(dir);
}

void remove_scratch_dir() {
    empty_scratch_dir();
    rmdir(scratch_dir);
}

// Once per fuzzer: messages and questions go to the in-memory screen, where nobody answers a
// question, and the working directory becomes a fresh scratch directory, so that every file a
// command names (relative, as the line filters demand) lies inside it.
void start_fuzzing() {
    vterm_set_size(25, 80);
    start_display();
    if (mkdtemp(scratch_dir) == nullptr || chdir(scratch_dir) != 0) abort();
    atexit(remove_scratch_dir);
}

// Gives the cell table back and builds a new one of the start-up size, so that a far cell named
// by one input does not leave the next a table grown to the limit.
void rebuild_table() {
    if (cell_table == nullptr) {
        grow_table(1, 0, 0);
        return;
    }
    erase_sheet();
    recycle_deleted_cells();
    for (int r = 0; r < table_rows; r++)
        velaxfree(cell_table[r]);
    velaxfree(cell_table);
    velaxfree(row_hidden);
    velaxfree(column_width);
    velaxfree(column_precision);
    velaxfree(column_format_kind);
    velaxfree(column_hidden);
    cell_table = nullptr;
    row_hidden = nullptr;
    column_width = column_precision = column_format_kind = nullptr;
    column_hidden = nullptr;
    table_rows = table_cols = 0;
    grow_table(1, 0, 0);
}

// Everything an input can change, back to its start-up value.
void reset_for_next_input() {
    empty_scratch_dir();
    rebuild_table();
    cursor_row = cursor_col = 0;
    first_shown_row = first_shown_col = 0;
    input_line[0] = '\0';
    edit_pos = -1;
    current_file[0] = '\0';
    reset_options();
    iteration_limit = 10;
    set_macro_dir(nullptr);
    if (last_search.pattern != nullptr) velaxfree(last_search.pattern);
    last_search = search_memory{0, 0.0, 0, nullptr, 0, 0};
    reading_file = 0;
    sheet_modified = 0;
    recalc_pending = 0;
    full_redraw = 0;
    eval_error = 0;
    illegal_expression = 0;
    parse_error_shown = 0;
    clear_message();
}

} // namespace
