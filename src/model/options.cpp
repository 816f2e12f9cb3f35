// The options table and the reset of every option to its start-up default.
#include "model/options.h"

#include <cmath>
#include <cstring>

#include "model/globals.h"
#include "model/table_style.h"

namespace {

const char *const craction_messages[] = {"No action after new line", "Down row after new line",
                                         "Right column after new line"};

} // namespace

// In the order of the options line.
constinit const option_def option_table[] = {
    toggle("autocalc", &autocalc, 1)
        .also("auto")
        .with_tilde()
        .menu("am", "Automatic recalculation"),
    number("iterations", &iteration_limit, 10).at_least(1, "iteration count must be at least 1"),
    choice("bycols", &calc_order, BY_ROWS, BY_COLUMNS),
    choice("byrows", &calc_order, BY_ROWS, BY_ROWS),
    toggle("numeric", &numeric, 0).menu("n", "Numeric input"),
    // Typed numbers are taken as percentages.
    factor_toggle("prescale", &prescale, 0.01).menu("$", "Prescale"),
    // External functions run programs, which a file being read may not do unasked.
    toggle("extfun", &extfun, 0).asking_when_read().menu("e", "External functions"),
    toggle("cellcur", &cellcur, 1).menu("c", "Cell highlighting"),
    toggle("toprow", &toprow, 1).menu("t", "Top line"),
    number("tblstyle", &tblstyle, STYLE_NONE).with_style_words(),
    number("craction", &craction, CR_NONE).cycling("r", craction_messages, 3),
    number("rowlimit", &rowlimit, -1),
    number("collimit", &collimit, -1),
    // The rounding changes what formulas give; a data file sets it after its cells.
    toggle("rndinfinity", &rndinfinity, 0).redrawing().changing_results().written_after_cells(),
    // Megabytes the undo history may hold; a preference of the user, not of the sheet.
    number("undomemory", &undo_memory, 256)
        .at_least(1, "undo memory must be at least 1 megabyte")
        .not_saved(),
    // Labels made by define; the toggle menu alone changes it.
    toggle(nullptr, &autolabel, 1).menu("l", "Autolabel").not_saved(),
};

const size_t option_count = sizeof option_table / sizeof option_table[0];

namespace {

// The values of the options that change results as the last sweep saw them; not-a-number,
// which no option holds, after a reset. Filled by reset_options, which runs before main.
struct results_seen_state {
    double value[sizeof option_table / sizeof option_table[0]];
};
results_seen_state results_seen;

} // namespace

double option_value(const option_def &o) {
    return o.variable != nullptr ? *o.variable : *o.real_variable;
}

namespace {

void store_option(const option_def &o, double value) {
    if (o.variable != nullptr)
        *o.variable = static_cast<int>(value);
    else
        *o.real_variable = value;
}

} // namespace

void set_option_value(const option_def &o, double value) {
    double before = option_value(o);
    store_option(o, value);
    // A change of any option marks the sheet, as the step holding it does; the journal
    // compares them all at the end of the step, for undo.
    if (option_value(o) != before) sheet_modified++;
}

bool option_is_on(const option_def &o) {
    return option_value(o) != o.off;
}

const option_def *option_named(const char *word) {
    for (const option_def &o : option_table)
        if (o.word != nullptr && strcmp(o.word, word) == 0) return &o;
    return nullptr;
}

bool result_options_changed() {
    bool changed = false;
    for (size_t i = 0; i < option_count; i++) {
        const option_def &o = option_table[i];
        if (!o.changes_results || option_value(o) == results_seen.value[i]) continue;
        results_seen.value[i] = option_value(o);
        changed = true;
    }
    return changed;
}

void reset_options() {
    for (const option_def &o : option_table)
        store_option(o, o.initial);
    for (double &v : results_seen.value)
        v = std::nan("");
}
