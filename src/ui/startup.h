// Start and end of the program: options, the full-screen terminal, the first sheet, the quit
// path, and the emergency exits that try to save unsaved work first.
#pragma once
#include <cstdio>

extern char welcome_message[256];

// Batch mode (-b): no screen; command lines come from standard input, messages go to standard
// error with the number of the input line (0 while starting up), questions are answered no.
extern bool batch_mode;
extern int batch_line;
// Whether a message reported a failure since the program started (or forget_failures was
// called): batch mode's exit status.
bool failure_reported();
void forget_failures();
// Not in batch mode, no line read, no failure reported, the emergency question's usual wait:
// as before the options were read.
void reset_startup();

// Options remembered from the command line and applied after the file argument is loaded.
struct start_options {
    bool by_columns = false;
    bool by_rows = false;
    bool manual = false;
    bool numeric_entry = false;
    bool batch = false;
};

// Sets program_name from argv[0], reads the options (craction at once, the others into
// `remembered`) and returns the index of the first argument that is not an option. --help and
// --version print on stdout and exit with status 0; an unknown option or -x prints its message
// on stderr and exits with status 1.
int read_options(int argc, char **argv, start_options &remembered);
// What --help and --version print.
void write_usage(FILE *out);
void write_version(FILE *out);
// The full screen needs a terminal on both standard input and output: without one, says so
// and exits with status 2.
void require_terminal();
void build_welcome_message();
void apply_remembered_options(const start_options &remembered);

// The whole program: never returns.
[[noreturn]] void vela_main(int argc, char **argv);

void start_display();
void stop_display();
void leave_screen_mode();
void enter_screen_mode();

// Offers to save a modified sheet before the program ends; unless the answer is no, the sheet
// goes to its file or, failing that (or without a file), to a new emergency file in the current
// directory, else in $HOME, else in the temporary directory ($TMPDIR or /tmp): "VELA.bak", or
// the first free of "VELA.bak.1", "VELA.bak.2", ... An existing one is never replaced, and the
// name is shown (and, once the screen has gone, printed on standard error).
void emergency_save();
// The keyboard has gone: emergency_save, then the program ends with status 1.
[[noreturn]] void rescue_and_end();
// How long the question of emergency_quit waits for an answer: 10 seconds (tests shorten it).
extern unsigned emergency_answer_seconds;
// The handler for terminating signals: emergency_save, then exit. When the question gets no
// answer within emergency_answer_seconds, the sheet is rescued as by hangup_quit.
[[noreturn]] void emergency_quit(int signal_number);
// The handler for a closed terminal: nobody can answer, so a modified sheet goes to the
// emergency file without a question.
[[noreturn]] void hangup_quit(int signal_number);
