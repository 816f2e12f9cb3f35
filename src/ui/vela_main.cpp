// The life of the program: options, the screen, the first sheet, then the key loop until the
// user quits and the sheet is safe; or, in batch mode, the lines of standard input.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "io/lines.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "sheet/filekind.h"
#include "sheet/parse.h"
#include "sheet/sheet_file.h"
#include "sheet/when_due.h"
#include "ui/keyloop.h"
#include "ui/startup.h"

namespace {

// Every line is performed as a typed command, then the sheet is brought up to date as the key
// loop would before its next screen update.
[[noreturn]] void run_batch() {
    std::string line;
    for (;;) {
        line_read got = read_command_line(stdin, line);
        if (got == LINE_END_OF_INPUT) break;
        batch_line++;
        parse_error_shown = false;
        if (got == LINE_TOO_LONG)
            show_message("Line too long");
        else if (got == LINE_WITH_NUL)
            show_message("%s", NUL_LINE_MESSAGE);
        else
            perform_line(line.c_str());
        edit_pos = -1;
        recalculate_when_due();
        full_redraw = 0;
    }
    // A script learns whether anything went wrong, the file argument's reading included.
    exit(failure_reported() ? 1 : 0);
}

void load_first_sheet(int argc, char **argv, int first_file, const start_options &remembered) {
    grow_table(growth::new_table, 0, 0);
    build_welcome_message();
    if (first_file < argc) {
        snprintf(current_file, sizeof current_file, "%s", argv[first_file]);
        // A name that is not there yet starts a new sheet, saved under it: nothing to read and
        // nothing gone wrong.
        struct stat st;
        if (stat(argv[first_file], &st) == 0 || errno != ENOENT)
            read_file(argv[first_file], read_mode::merge);
    }
    apply_remembered_options(remembered);
    sheet_modified = 0;
    // The history starts with the sheet as read.
    journal_forget();
    journal_saved();
    full_redraw++;
}

} // namespace

void vela_main(int argc, char **argv) {
    // Text is measured by the locale's character tables when it has them, in batch mode too,
    // so a listing lays out the same with or without a screen.
    setlocale(LC_CTYPE, "");
    install_memory_rescue();
    start_options remembered;
    int first_file = read_options(argc, argv, remembered);
    current_file[0] = '\0';
    signal(SIGTERM, emergency_quit);
    signal(SIGFPE, emergency_quit);
    signal(SIGHUP, hangup_quit);
    if (remembered.batch) {
        batch_mode = true;
        load_first_sheet(argc, argv, first_file, remembered);
        run_batch();
    }
    require_terminal();
    start_display();
    signal(SIGINT, SIG_IGN);
    load_first_sheet(argc, argv, first_file, remembered);
    for (;;) {
        run_key_loop();
        if (keyboard_gone()) {
            // The terminal went away: nobody can answer, so unsaved work goes to the
            // emergency file rather than being lost.
            rescue_and_end();
        }
        if (!check_modified(" before exiting")) break;
    }
    stop_display();
    exit(0);
}
