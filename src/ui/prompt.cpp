// Yes/no questions of the engine's host: asked once on the top line, answered by one key.
#include "model/host.h"

#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/startup.h"
#include "ui/term.h"

reply ask_yes_no(const char *question) {
    // Nobody answers a script: the question is reported and taken as no. The no is not a
    // failure in itself; a command that cannot go on without a yes reports its own.
    if (batch_mode) {
        show_status("%s", question);
        return reply::no;
    }
    auto draw_question = [question] {
        term_move(0, 0);
        term_clrtoeol();
        term_addstr(question);
    };
    draw_question();
    term_refresh();
    int key = read_answer_key(draw_question);
    switch (key) {
    case 'y':
    case 'Y': return reply::yes;
    case 'n':
    case 'N': return reply::no;
    case ctrl('G'):
    case KEY_ESC: return reply::cancelled;
    default: break;
    }
    show_message("y or n response required");
    return reply::cancelled;
}
