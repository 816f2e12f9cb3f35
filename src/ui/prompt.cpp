// Yes/no questions of the engine's host: asked once on the top line, answered by one key.
#include "model/host.h"

#include "ui/keyloop.h"
#include "ui/line_editor.h"
#include "ui/startup.h"
#include "ui/term.h"

int ask_yes_no(const char *question) {
    // Nobody answers a script: the question is reported and taken as no.
    if (batch_mode) {
        show_message("%s", question);
        return 0;
    }
    term_move(0, 0);
    term_clrtoeol();
    term_addstr(question);
    term_refresh();
    int key = read_key();
    switch (key) {
    case 'y':
    case 'Y': return 1;
    case 'n':
    case 'N': return 0;
    case ctrl('G'):
    case KEY_ESC: return -1;
    default: break;
    }
    show_message("y or n response required");
    return -1;
}
