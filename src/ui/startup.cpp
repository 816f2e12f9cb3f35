// Start-up and shutdown: options before the screen, the empty sheet, the file argument, the
// key loop, and the exits. The emergency exits offer to save before the process ends.
#include "ui/startup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

#include "io/datafile.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "sheet/filekind.h"
#include "sheet/sheet_file.h"
#include "ui/term.h"

char welcome_message[256];
bool batch_mode = false;
int batch_line = 0;
constexpr unsigned answer_seconds_at_start = 10;
unsigned emergency_answer_seconds = answer_seconds_at_start;

void reset_startup() {
    batch_mode = false;
    batch_line = 0;
    emergency_answer_seconds = answer_seconds_at_start;
    forget_failures();
}

namespace {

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

// Where the last rescue went, to be told again once the screen is gone.
char rescued_in[PATH_SIZE];

// The whole sheet in a new file in dir: "VELA.bak", or the first of "VELA.bak.1", "VELA.bak.2",
// ... that does not exist. A rescue never replaces another: sessions that die together in one
// directory each keep their own. 0 when written.
int write_rescue_in(const char *dir) {
    const int most_rescues = 10000;
    for (int n = 0; n < most_rescues; n++) {
        char path[PATH_SIZE];
        int length = n == 0 ? snprintf(path, sizeof path, "%s/%s", dir, emergency_file)
                            : snprintf(path, sizeof path, "%s/%s.%d", dir, emergency_file, n);
        if (length >= static_cast<int>(sizeof path)) return -1;
        const char *name = strcmp(dir, ".") == 0 ? path + 2 : path;
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        FILE *out = fdopen(fd, "w");
        if (out == nullptr) {
            close(fd);
            unlink(name);
            return -1;
        }
        write_data(out, 0, 0, max_used_row, max_used_col);
        bool written = fflush(out) == 0 && !ferror(out) && fsync(fd) == 0;
        if (fclose(out) != 0) written = false;
        if (!written) {
            unlink(name);
            return -1;
        }
        snprintf(rescued_in, sizeof rescued_in, "%s", name);
        show_message("Spreadsheet saved in \"%s\"", name);
        return 0;
    }
    return -1;
}

// The screen ends; a rescue shown on it is told again on standard error, where it stays.
[[noreturn]] void end_program(int status) {
    bool on_screen = term_active();
    stop_display();
    if (on_screen && rescued_in[0] != '\0')
        fprintf(stderr, "%s: spreadsheet saved in \"%s\"\n", program_name, rescued_in);
    exit(status);
}

} // namespace

namespace {

// The command-line options: what each sets, and the line --help shows for it.
struct start_option {
    char letter;
    void (*apply)(start_options &remembered);
    const char *effect;
};

const start_option start_option_table[] = {
    {'C', [](start_options &) { craction = CR_RIGHT; },
     "after a line is entered, the cursor moves to the next column"},
    {'R', [](start_options &) { craction = CR_DOWN; },
     "after a line is entered, the cursor moves to the next row"},
    {'c', [](start_options &r) { r.by_columns = true; }, "recalculate by columns"},
    {'r', [](start_options &r) { r.by_rows = true; },
     "recalculate by rows (the default; wins over -c)"},
    {'m', [](start_options &r) { r.manual = true; }, "manual recalculation (autocalc off)"},
    {'n', [](start_options &r) { r.numeric_entry = true; },
     "numeric entry: typing a digit starts a number"},
    {'b', [](start_options &r) { r.batch = true; },
     "batch mode: no screen; each line of standard input is run as a command"},
};

const start_option *find_start_option(char letter) {
    for (const start_option &o : start_option_table)
        if (o.letter == letter) return &o;
    return nullptr;
}

[[noreturn]] void refuse_option(char letter) {
    // A bare "-" has no letter to show.
    if (letter == '\0')
        fprintf(stderr, "%s: unrecognized option: \"\"\n", program_name);
    else
        fprintf(stderr, "%s: unrecognized option: \"%c\"\n", program_name, letter);
    fprintf(stderr, "Try '%s --help'\n", program_name);
    exit(1);
}

} // namespace

void write_usage(FILE *out) {
    fprintf(out, "Usage: %s [-C] [-R] [-c] [-r] [-m] [-n] [-b] [file]\n", program_name);
    fprintf(out, "       %s --help | --version\n\n", program_name);
    for (const start_option &o : start_option_table)
        fprintf(out, "  -%c         %s\n", o.letter, o.effect);
    fputs("  --help     show this usage and exit\n"
          "  --version  show the version and exit\n\n"
          "Options come before the file name. In batch mode the exit status is 1 when a line\n"
          "or the file failed, else 0.\n",
          out);
}

void write_version(FILE *out) {
    fprintf(out, "%s %s\n", program_name, VELA_VERSION);
}

int read_options(int argc, char **argv, start_options &remembered) {
    set_program_name(argc > 0 ? argv[0] : "vela");
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (strcmp(argv[i], "--help") == 0) {
            write_usage(stdout);
            exit(0);
        }
        if (strcmp(argv[i], "--version") == 0) {
            write_version(stdout);
            exit(0);
        }
        char letter = argv[i][1];
        if (letter == 'x') {
            fprintf(stderr, "Crypt not available\n");
            exit(1);
        }
        const start_option *option = find_start_option(letter);
        if (option == nullptr) refuse_option(letter);
        option->apply(remembered);
    }
    return i;
}

void require_terminal() {
    const char *problem = term_unavailable();
    if (problem == nullptr) return;
    fprintf(stderr, "%s: %s\n", program_name, problem);
    exit(2);
}

void build_welcome_message() {
    snprintf(welcome_message, sizeof welcome_message, "%.200s %s:  Type '?' for help.",
             program_name, VELA_VERSION);
}

void apply_remembered_options(const start_options &remembered) {
    if (remembered.manual) autocalc = 0;
    if (remembered.numeric_entry) numeric = 1;
    if (remembered.by_columns) calc_order = BY_COLUMNS;
    if (remembered.by_rows) calc_order = BY_ROWS;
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

// Writes the whole sheet to a new emergency file: here, else in the home directory, else in the
// temporary directory. 0 when one was written.
static int write_emergency_file() {
    const char *home = getenv("HOME");
    const char *tmp = getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] == '\0') tmp = "/tmp";
    for (const char *dir : {".", home, tmp})
        if (dir != nullptr && dir[0] != '\0' && write_rescue_in(dir) == 0) return 0;
    return -1;
}

void emergency_save() {
    // The emergency may strike in the middle of reading a file; the rescue must not wait for
    // the permission that file's own commands would need.
    reading_file = 0;
    if (sheet_modified == 0) return;
    reply answer = ask_to_save(" before Spreadsheet dies");
    // Once answered, the save the user chose is not cut short by the rescue of an unanswered
    // question.
    alarm(0);
    if (answer == reply::no) return;
    if (answer == reply::yes && current_file[0] != '\0' && write_whole_sheet(current_file) == 0)
        return;
    if (write_emergency_file() != 0) show_message("Couldn't save current spreadsheet, Sorry");
}

void emergency_quit(int) {
    // A shutdown sends this signal, then one that cannot be caught: when nobody answers the
    // question in time, the sheet is rescued as for a hang-up.
    signal(SIGALRM, hangup_quit);
    alarm(emergency_answer_seconds);
    emergency_save();
    end_program(1);
}

void hangup_quit(int) {
    reading_file = 0;
    if (sheet_modified != 0) write_emergency_file();
    end_program(1);
}

void fatal_error(const char *message) {
    // A fault during the emergency save (memory running out while the sheet is written) must
    // not start the save again, nor loop: it ends the program as it stands.
    static bool entered = false;
    if (entered) {
        fprintf(stderr, "%s\n", message);
        _exit(1);
    }
    entered = true;
    leave_screen_mode();
    fprintf(stderr, "%s\n", message);
    emergency_save();
    end_program(1);
}

void rescue_and_end() {
    emergency_save();
    end_program(1);
}
