// The set command's actions: each changes one option through its row of the options table.
#include "lang/set_command.h"

#include "model/globals.h"
#include "model/host.h"

void set_toggle_option(const option_def &o, bool on) {
    set_option_value(o, on ? o.on : o.off);
    if (o.redraws) full_redraw++;
}

void choose_option(const option_def &o) {
    set_option_value(o, o.on);
}

void set_number_option(const option_def &o, int n) {
    if (n < o.minimum) {
        show_message("%s", o.below_minimum);
        n = o.minimum;
    }
    set_option_value(o, n);
}
