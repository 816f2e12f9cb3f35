// Questions of the engine's host: asked once on the top line (and the message line when they
// are longer), answered by one key.
#include "model/host.h"

#include <cstring>
#include <string>

#include "model/text_width.h"
#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/message.h"
#include "ui/screen.h"
#include "ui/startup.h"
#include "ui/term.h"

namespace {

// The question on the top line and, when it is longer, on the message line below it, which
// gets its message back once the question is answered. Returns whether it took both lines.
bool draw_question(const char *question) {
    std::string shown;
    append_terminal_text(shown, question, strlen(question));
    int room = term_cols() - 1;
    size_t first = bytes_in_columns(shown.data(), shown.size(), room, nullptr);
    term_move(0, 0);
    term_clrtoeol();
    term_addstr(shown.substr(0, first).c_str());
    if (first == shown.size()) return false;
    std::string rest;
    append_shown(rest, shown.data() + first, shown.size() - first, room);
    term_move(1, 0);
    term_clrtoeol();
    term_addstr(rest.c_str());
    return true;
}

reply ask(const char *question, bool offer_all) {
    // Nobody answers a script: the question is reported and taken as no. The no is not a
    // failure in itself; a command that cannot go on without a yes reports its own.
    if (batch_mode) {
        show_status("%s", question);
        return reply::no;
    }
    bool two_lines = draw_question(question);
    term_refresh();
    int key = read_answer_key([question] { draw_question(question); });
    if (two_lines) draw_message_line(last_message());
    switch (key) {
    case 'y':
    case 'Y': return reply::yes;
    case 'n':
    case 'N': return reply::no;
    case 'a':
    case 'A':
        if (offer_all) return reply::all;
        break;
    case ctrl('G'):
    case KEY_ESC: return reply::cancelled;
    default: break;
    }
    show_message(offer_all ? "y, a or n response required" : "y or n response required");
    return reply::cancelled;
}

} // namespace

reply ask_yes_no(const char *question) {
    return ask(question, false);
}

reply ask_this_or_all(const char *question) {
    return ask(question, true);
}
