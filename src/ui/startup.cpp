// Start-up and shutdown: options before the screen, the empty sheet, the file argument, the
// key loop, and the exits. The emergency exits offer to save before the process ends.
#include "ui/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/datafile.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "ui/term.h"

char welcome_message[256];
int batch_mode = 0;
int batch_line = 0;

namespace {

const char revision[] = "$Revision: 6.21 $";
const char emergency_file[] = "VELA.bak";

void set_program_name(const char *arg0) {
    const char *base = strrchr(arg0, '/');
    base = base ? base + 1 : arg0;
    snprintf(program_name, sizeof program_name, "%s", base);
    char *dot = strrchr(program_name, '.');
    if (dot != nullptr && dot != program_name) *dot = '\0';
}

int write_whole_sheet(const char *name) {
    return write_data_file(name, 0, 0, max_used_row, max_used_col);
}

} // namespace

int read_options(int argc, char **argv, start_options &remembered) {
    set_program_name(argc > 0 ? argv[0] : "vela");
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        char letter = argv[i][1];
        switch (letter) {
        case 'C': craction = 2; break;
        case 'R': craction = 1; break;
        case 'c': remembered.by_columns = true; break;
        case 'r': remembered.by_rows = true; break;
        case 'm': remembered.manual = true; break;
        case 'n': remembered.numeric_entry = true; break;
        case 'b': remembered.batch = true; break;
        case 'x': fprintf(stderr, "Crypt not available\n"); exit(1);
        default:
            // A bare "-" has no letter to show.
            if (letter == '\0')
                fprintf(stderr, "%s: unrecognized option: \"\"\n", program_name);
            else
                fprintf(stderr, "%s: unrecognized option: \"%c\"\n", program_name, letter);
            exit(1);
        }
    }
    return i;
}

void build_welcome_message() {
    // The version is the revision text after its colon, without the closing " $".
    const char *version = strchr(revision, ':') + 1;
    int length = static_cast<int>(strlen(version)) - 2;
    snprintf(welcome_message, sizeof welcome_message, "%.200s%.*s:  Type '?' for help.",
             program_name, length, version);
}

void apply_remembered_options(const start_options &remembered) {
    if (remembered.manual) autocalc = 0;
    if (remembered.numeric_entry) numeric = 1;
    if (remembered.by_columns) calc_order = 1;
    if (remembered.by_rows) calc_order = 2;
}

void start_display() {
    term_start();
    full_redraw++;
}

void stop_display() {
    leave_screen_mode();
    term_end();
}

void leave_screen_mode() {
    if (!term_active()) return;
    term_move(term_lines() - 1, 0);
    term_clrtoeol();
    term_refresh();
    term_line_mode();
}

void enter_screen_mode() {
    if (!term_active()) return;
    term_screen_mode();
    term_clear();
    full_redraw++;
}

// Writes the whole sheet to the emergency file here, else in /tmp; 0 when one was written.
static int write_emergency_file() {
    if (write_whole_sheet(emergency_file) == 0) return 0;
    char path[PATH_SIZE];
    snprintf(path, sizeof path, "/tmp/%s", emergency_file);
    return write_whole_sheet(path);
}

void emergency_save() {
    // The emergency may strike in the middle of reading a file; the rescue must not wait for
    // the permission that file's own commands would need.
    reading_file = 0;
    if (check_modified(" before Spreadsheet dies") != 1) return;
    if (write_emergency_file() != 0) show_message("Couldn't save current spreadsheet, Sorry");
}

void emergency_quit(int) {
    emergency_save();
    stop_display();
    exit(1);
}

void hangup_quit(int) {
    reading_file = 0;
    if (sheet_modified != 0) write_emergency_file();
    stop_display();
    exit(1);
}

void fatal_error(const char *message) {
    leave_screen_mode();
    fprintf(stderr, "%s\n", message);
    emergency_save();
    exit(1);
}
