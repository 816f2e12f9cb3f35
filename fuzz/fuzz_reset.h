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
#include "fuzz_lines.h"
#include "io/datafile.h"
#include "io/files.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"
#include "sheet/state.h"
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

// Everything an input can change, back to its start-up value: the scratch directory emptied,
// and the whole program reset, the table rebuilt at its start-up size so that a far cell named
// by one input does not leave the next a table grown to the limit.
void reset_for_next_input() {
    empty_scratch_dir();
    reset_all_state();
}

} // namespace
