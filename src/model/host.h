// What the sheet engine asks of the program that runs it: the message line, yes/no questions,
// the end of the program on a fatal error, the terminal lent to a program run by a command, and
// the size of the screen. The engine calls only these; the program implements them (on the
// screen, or for a script in batch mode), and the engine's tests link a recording stand-in.
#pragma once

// The message line. One message is one line; a later one replaces it. Every format has its kind
// in model/messages.cpp: a failure (a refused command, a file that cannot be read, a syntax
// error) makes batch mode end with status 1; a notice (work done, with something to know) and
// progress (success, prompts) do not. show_status is for progress that replaces a question or
// a menu on the line.
void show_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void show_status(const char *format, ...) __attribute__((format(printf, 1, 2)));
void clear_message();
// The text of the last message shown (empty after clear_message), for callers and tests.
const char *last_message();

// Long work (reading or writing a file, a recalculation) says how far it has come: `what` names
// it ("Reading \"big.dat\""), percent is 0 to 100, or -1 when the end cannot be known (a file
// read from a pipe). The work calls show_progress when it begins and then every few thousand
// steps, and end_progress once when it ends, however it ends. The host decides what to show:
// on the screen, nothing for work that ends within half a second, else the message line, at
// most a few times a second, and afterwards the message line as it was; in a script, nothing.
void show_progress(const char *what, int percent);
void end_progress();

// The answer to a question; cancelled when it was not answered with one of its keys. all
// answers only ask_this_or_all.
enum class reply { no, yes, cancelled, all };
// Asks once and waits for the answer. Where nobody can answer (a script) the question is
// reported and taken as no.
reply ask_yes_no(const char *question);
// The same for one of a series of things asked about in turn (the commands of a file being
// read): y allows this one, a this one and the rest of the series, n refuses it. The question
// says so itself; the keys are the same everywhere.
reply ask_this_or_all(const char *question);

// The sheet cannot go on safely: reports the message, offers to save unsaved work and ends the
// program.
[[noreturn]] void fatal_error(const char *message);

// A program that may use the terminal is about to run: the screen gives it up.
void lend_terminal();
// The program has finished: the screen comes back, drawn afresh. With wait_for_return the
// user first reads what the program left and presses RETURN. Nothing happens without a screen.
void take_back_terminal(bool wait_for_return);
// A program ran while the screen stayed up and may have written over it: the next update
// draws the whole screen again.
void repaint_after_program();

// Puts the host's own state back as at start-up (the message line, what it keeps between
// commands), for reset_all_state: a new sheet in the same process starts as a new program would.
void reset_host();

// The size of the screen, in lines and columns (a usual terminal's size when there is none).
int screen_lines();
int screen_cols();
