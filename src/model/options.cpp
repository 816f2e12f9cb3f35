// The options table and the reset of every option to its start-up default.
#include "model/options.h"

#include <cstring>

#include "model/globals.h"

namespace {

const char *const craction_messages[] = {"No action after new line", "Down row after new line",
                                         "Right column after new line"};

} // namespace

const option_def option_table[] = {
    {.word = "autocalc",
     .alias = "auto",
     .kind = option_kind::toggle,
     .variable = &autocalc,
     .real_variable = nullptr,
     .initial = 1,
     .tilde_negates = true,
     .keys = "am",
     .menu_name = "Automatic recalculation"},
    {.word = "iterations",
     .alias = nullptr,
     .kind = option_kind::number,
     .variable = &iteration_limit,
     .real_variable = nullptr,
     .initial = 10,
     .minimum = 1,
     .below_minimum = "iteration count must be at least 1"},
    {.word = "bycols",
     .alias = nullptr,
     .kind = option_kind::choice,
     .variable = &calc_order,
     .real_variable = nullptr,
     .initial = 2,
     .on = 1},
    {.word = "byrows",
     .alias = nullptr,
     .kind = option_kind::choice,
     .variable = &calc_order,
     .real_variable = nullptr,
     .initial = 2,
     .on = 2},
    {.word = "numeric",
     .alias = nullptr,
     .kind = option_kind::toggle,
     .variable = &numeric,
     .real_variable = nullptr,
     .initial = 0,
     .keys = "n",
     .menu_name = "Numeric input"},
    {.word = "prescale",
     .alias = nullptr,
     .kind = option_kind::toggle,
     .variable = nullptr,
     .real_variable = &prescale,
     .initial = 1.0,
     .on = 0.01,
     .off = 1.0,
     .keys = "$",
     .menu_name = "Prescale"},
    {.word = "extfun",
     .alias = nullptr,
     .kind = option_kind::toggle,
     .variable = &extfun,
     .real_variable = nullptr,
     .initial = 0,
     .asks_when_read = true,
     .keys = "e",
     .menu_name = "External functions"},
    {.word = "cellcur",
     .alias = nullptr,
     .kind = option_kind::toggle,
     .variable = &cellcur,
     .real_variable = nullptr,
     .initial = 1,
     .keys = "c",
     .menu_name = "Cell highlighting"},
    {.word = "toprow",
     .alias = nullptr,
     .kind = option_kind::toggle,
     .variable = &toprow,
     .real_variable = nullptr,
     .initial = 1,
     .keys = "t",
     .menu_name = "Top line"},
    {.word = "tblstyle",
     .alias = nullptr,
     .kind = option_kind::number,
     .variable = &tblstyle,
     .real_variable = nullptr,
     .initial = 0,
     .style_words = true},
    {.word = "craction",
     .alias = nullptr,
     .kind = option_kind::number,
     .variable = &craction,
     .real_variable = nullptr,
     .initial = 0,
     .keys = "r",
     .menu_cycle = craction_messages,
     .menu_cycle_length = 3},
    {.word = "rowlimit",
     .alias = nullptr,
     .kind = option_kind::number,
     .variable = &rowlimit,
     .real_variable = nullptr,
     .initial = -1},
    {.word = "collimit",
     .alias = nullptr,
     .kind = option_kind::number,
     .variable = &collimit,
     .real_variable = nullptr,
     .initial = -1},
    {.word = "rndinfinity",
     .alias = nullptr,
     .kind = option_kind::toggle,
     .variable = &rndinfinity,
     .real_variable = nullptr,
     .initial = 0,
     .redraws = true,
     .saved = false},
    {.word = nullptr,
     .alias = nullptr,
     .kind = option_kind::toggle,
     .variable = &autolabel,
     .real_variable = nullptr,
     .initial = 1,
     .keys = "l",
     .menu_name = "Autolabel",
     .saved = false},
};

const size_t option_count = sizeof option_table / sizeof option_table[0];

double option_value(const option_def &o) {
    return o.variable != nullptr ? *o.variable : *o.real_variable;
}

void set_option_value(const option_def &o, double value) {
    if (o.variable != nullptr)
        *o.variable = static_cast<int>(value);
    else
        *o.real_variable = value;
}

bool option_is_on(const option_def &o) {
    return option_value(o) != o.off;
}

const option_def *option_named(const char *word) {
    for (const option_def &o : option_table)
        if (o.word != nullptr && strcmp(o.word, word) == 0) return &o;
    return nullptr;
}

void reset_options() {
    for (const option_def &o : option_table)
        set_option_value(o, o.initial);
}
