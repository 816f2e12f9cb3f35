// Start and end of the program: options, the full-screen terminal, the first sheet, the quit
// path, and the emergency exits that try to save unsaved work first.
#pragma once

extern char welcome_message[256];

// Batch mode (-b): no screen; command lines come from standard input, messages go to standard
// error with the number of the input line (0 while starting up), questions are answered no.
extern int batch_mode;
extern int batch_line;

// Options remembered from the command line and applied after the file argument is loaded.
struct start_options {
    bool by_columns = false;
    bool by_rows = false;
    bool manual = false;
    bool numeric_entry = false;
    bool batch = false;
};

// Sets program_name from argv[0], reads the options (craction at once, the others into
// `remembered`) and returns the index of the first argument that is not an option. An unknown
// option or -x prints its message on stderr and exits with status 1.
int read_options(int argc, char **argv, start_options &remembered);
void build_welcome_message();
void apply_remembered_options(const start_options &remembered);

// The whole program: never returns.
[[noreturn]] void vela_main(int argc, char **argv);

void start_display();
void stop_display();
void leave_screen_mode();
void enter_screen_mode();

void emergency_save();
[[noreturn]] void emergency_quit(int signal_number);
// The handler for a closed terminal: nobody can answer, so a modified sheet goes to the
// emergency file without a question.
[[noreturn]] void hangup_quit(int signal_number);
