// The host that the engine's tests run under: it keeps every message and question, answers
// questions from a queue (no when the queue is empty, as a script is answered) and records
// the terminal being lent and taken back. It has no screen; its size is settable.
#pragma once
#include <string>
#include <vector>

#include "model/host.h"

// Every message shown since the last forget_host_record, oldest first.
const std::vector<std::string> &messages_shown();
// Every question asked since the last forget_host_record, oldest first.
const std::vector<std::string> &questions_asked();
// The next question is answered so.
void queue_answer(reply answer);
int answers_left();
// What happened to the terminal, in order: "lend", "take back", "take back after RETURN",
// "repaint".
const std::vector<std::string> &terminal_events();
// Every report of long work, in order: the work's name and its percentage ("Reading \"x\" 43",
// -1 when it has none), and "end" when it ended.
const std::vector<std::string> &progress_shown();
// Forgets the messages, questions, unused answers, terminal events and progress reports.
// reset_host, which reset_all_state calls, also sets the screen size back to 80 x 25.
void forget_host_record();
// The screen size the engine is told (80 x 25 until set).
void set_host_screen(int lines, int cols);
