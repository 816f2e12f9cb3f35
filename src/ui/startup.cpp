// Start-up and shutdown: options before the screen, the empty sheet, the file argument, the
// key loop, and the exits. The emergency exits offer to save before the process ends.
#include "ui/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "io/datafile.h"
#include "io/filekind.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "ui/message.h"
#include "ui/prompt.h"
#include "ui/term.h"

char program_name[256];
char welcome_message[256];
int batch_mode = 0;
int batch_line = 0;
unsigned emergency_answer_seconds = 10;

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
    return write_file(name, 0, 0, max_used_row, max_used_col);
}

// The question about a modified sheet: 1 save, 0 do not, -1 cancelled. Without a file name
// the question is whether the user wants a chance to save, and anything but no is a yes.
int ask_to_save(const char *suffix) {
    if (current_file[0] == '\0')
        return ask_yes_no("Do you want a chance to save the data? ") == 0 ? 0 : 1;
    char question[PATH_SIZE + 100];
    snprintf(question, sizeof question, "File \"%s\" is modified, save%s? ", current_file, suffix);
    return ask_yes_no(question);
}

// The whole sheet in a new file of its own in the temporary directory; 0 when written.
int write_unique_emergency_file() {
    const char *dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
    char path[PATH_SIZE];
    if (snprintf(path, sizeof path, "%s/%s.XXXXXX", dir, emergency_file) >=
        static_cast<int>(sizeof path))
        return -1;
    int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) return -1;
    FILE *out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        unlink(path);
        return -1;
    }
    write_data(out, 0, 0, max_used_row, max_used_col);
    bool written = fflush(out) == 0 && !ferror(out) && fsync(fd) == 0;
    if (fclose(out) != 0) written = false;
    if (!written) {
        unlink(path);
        return -1;
    }
    show_message("Spreadsheet saved in \"%s\"", path);
    return 0;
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

int check_modified(const char *suffix) {
    if (sheet_modified == 0) return 0;
    int answer = ask_to_save(suffix);
    if (answer == 1 && current_file[0] != '\0') return write_whole_sheet(current_file) < 0 ? 1 : 0;
    return answer == 0 ? 0 : 1;
}

// Writes the whole sheet to the emergency file: here, else in the home directory, else in a
// new file of its own in the temporary directory. 0 when one was written.
static int write_emergency_file() {
    if (write_whole_sheet(emergency_file) == 0) return 0;
    const char *home = getenv("HOME");
    char path[PATH_SIZE];
    if (home != nullptr && home[0] != '\0' &&
        snprintf(path, sizeof path, "%s/%s", home, emergency_file) < PATH_SIZE - 1 &&
        write_whole_sheet(path) == 0)
        return 0;
    return write_unique_emergency_file();
}

void emergency_save() {
    // The emergency may strike in the middle of reading a file; the rescue must not wait for
    // the permission that file's own commands would need.
    reading_file = 0;
    if (sheet_modified == 0) return;
    int answer = ask_to_save(" before Spreadsheet dies");
    // Once answered, the save the user chose is not cut short by the rescue of an unanswered
    // question.
    alarm(0);
    if (answer == 0) return;
    if (answer == 1 && current_file[0] != '\0' && write_whole_sheet(current_file) == 0) return;
    if (write_emergency_file() != 0) show_message("Couldn't save current spreadsheet, Sorry");
}

void emergency_quit(int) {
    // A shutdown sends this signal, then one that cannot be caught: when nobody answers the
    // question in time, the sheet is rescued as for a hang-up.
    signal(SIGALRM, hangup_quit);
    alarm(emergency_answer_seconds);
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
