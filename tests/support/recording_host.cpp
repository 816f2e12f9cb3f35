// The recording host of the engine's tests.
#include "support/recording_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "model/host.h"

namespace {

// Everything the host keeps between calls: last holds the newest message text, and messages keeps
// every one; the screen starts at 25 lines by 80 columns.
struct record {
    char last[1024] = "";
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<reply> answers;
    std::vector<std::string> terminal;
    std::vector<std::string> progress;
    int lines = 25, cols = 80;
};

// A function-local static, so the record is built on first use and shared by every function here
// and by every test in the process.
record &host() {
    static record r;
    return r;
}

} // namespace

void show_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    // Formats into last, cut to 1023 characters plus the terminator, and then copies that text
    // into the history, so an overlong message is stored cut short.
    vsnprintf(host().last, sizeof host().last, format, args);
    va_end(args);
    host().messages.emplace_back(host().last);
}

// Status lines are recorded exactly as messages are, into the same history.
void show_status(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(host().last, sizeof host().last, format, args);
    va_end(args);
    host().messages.emplace_back(host().last);
}

// Only the current text is blanked; the history in messages still holds it.
void clear_message() {
    host().last[0] = '\0';
}

const char *last_message() {
    return host().last;
}

// For example, show_progress("Reading", 43) records "Reading 43".
void show_progress(const char *what, int percent) {
    host().progress.push_back(std::string(what) + " " + std::to_string(percent));
}

void end_progress() {
    host().progress.emplace_back("end");
}

reply ask_yes_no(const char *question) {
    host().questions.emplace_back(question);
    // The question is recorded either way; an empty queue answers no, as a script would be
    // answered.
    if (host().answers.empty()) return reply::no;
    reply answer = host().answers.front();
    host().answers.pop_front();
    return answer;
}

// Uses the same answer queue and question history as yes/no questions.
reply ask_this_or_all(const char *question) {
    return ask_yes_no(question);
}

void fatal_error(const char *message) {
    fprintf(stderr, "%s\n", message);
    exit(1);
}

void lend_terminal() {
    host().terminal.emplace_back("lend");
}

void take_back_terminal(bool wait_for_return) {
    host().terminal.emplace_back(wait_for_return ? "take back after RETURN" : "take back");
}

void repaint_after_program() {
    host().terminal.emplace_back("repaint");
}

int screen_lines() {
    return host().lines;
}

int screen_cols() {
    return host().cols;
}

const std::vector<std::string> &messages_shown() {
    return host().messages;
}

const std::vector<std::string> &questions_asked() {
    return host().questions;
}

void queue_answer(reply answer) {
    host().answers.push_back(answer);
}

int answers_left() {
    return static_cast<int>(host().answers.size());
}

const std::vector<std::string> &terminal_events() {
    return host().terminal;
}

const std::vector<std::string> &progress_shown() {
    return host().progress;
}

// Clears the histories and queued answers but keeps last and the screen size, unlike reset_host.
void forget_host_record() {
    host().messages.clear();
    host().questions.clear();
    host().answers.clear();
    host().terminal.clear();
    host().progress.clear();
}

void reset_host() {
    // Assigning a new record also blanks last and sets the size back to 25 by 80.
    host() = record{};
}

void set_host_screen(int lines, int cols) {
    host().lines = lines;
    host().cols = cols;
}
