// The life of the program: options, the screen, the first sheet, then the key loop until the
// user quits and the sheet is safe.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "io/datafile.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "ui/keyloop.h"
#include "ui/startup.h"

void vela_main(int argc, char **argv) {
    start_options remembered;
    int first_file = read_options(argc, argv, remembered);
    current_file[0] = '\0';
    start_display();
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, emergency_quit);
    signal(SIGFPE, emergency_quit);
    grow_table(1, 0, 0);
    build_welcome_message();
    if (first_file < argc) {
        snprintf(current_file, sizeof current_file, "%s", argv[first_file]);
        read_data_file(argv[first_file], 0);
    }
    apply_remembered_options(remembered);
    sheet_modified = 0;
    full_redraw++;
    for (;;) {
        run_key_loop();
        if (keyboard_gone()) {
            // The terminal went away: nobody can answer, so unsaved work goes to the
            // emergency file rather than being lost.
            emergency_save();
            stop_display();
            exit(1);
        }
        if (check_modified(" before exiting") == 0) break;
    }
    stop_display();
    exit(0);
}
