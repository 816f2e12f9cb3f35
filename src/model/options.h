// The options of the set command, one row each: the word, the variable, its start-up default,
// how `set` spells it, its key in the toggle menu and whether the options line of a data file
// saves it. The set command, the options line, the toggle menu and the reset all read the rows.
//
// To add an option: declare and define its variable with the others (model/globals) and add
// its row to option_table in options.cpp, at its place on the options line. Write the row as
// toggle(), factor_toggle(), number() or choice() with its word, variable and default, then
// what sets it apart: another word, its toggle-menu key and message, a minimum, not saved or
// saved after the cells, and whether it changes what formulas give.
// A toggle is `set word` / `set !word`; a number is `set word = n`; a choice is a bare word
// that gives its variable the row's value (several rows may share one variable). The lexer,
// the set command, the options line, the toggle menu and the reset then know it.
#pragma once

#include <cstddef>

enum class option_kind {
    toggle, // set word, set !word: on and off values
    number, // set word = n
    choice, // set word: the variable takes this row's value
};

struct option_def {
    const char *word;            // lower case; null for an option only the toggle menu changes
    const char *alias = nullptr; // another word for the same option, or null
    option_kind kind = option_kind::toggle;
    int *variable = nullptr;         // the option's variable, or
    double *real_variable = nullptr; // for an option held as a factor
    double initial = 0;              // start-up default
    double on = 1, off = 0;        // toggle: the values it takes; choice: `on` is the value chosen
    bool tilde_negates = false;    // toggle: `~word` turns it off as `!word` does
    bool asks_when_read = false;   // turning it on from a data file needs the reader's consent
    bool redraws = false;          // every cell is drawn again after `set` changes it
    int minimum = -2147483647 - 1; // number: smaller values are refused, the option takes this
    const char *below_minimum = nullptr;     // number: the message for a refused value
    bool style_words = false;                // number: a table style's word stands for its value
    const char *keys = nullptr;              // toggle-menu keys that change it
    const char *menu_name = nullptr;         // toggle: "<name> enabled." / "<name> disabled."
    const char *const *menu_cycle = nullptr; // number: messages for 0..n-1; the key steps on
    int menu_cycle_length = 0;
    bool saved = true;            // written to data files when not at its default
    bool after_cells = false;     // written on a set line of its own after the cells
    bool changes_results = false; // what formulas give depends on it: all are evaluated again

    // A row is written as its kind, word, variable and default (the functions below), then
    // what sets it apart from others of its kind.
    constexpr option_def also(const char *other_word) const {
        option_def o = *this;
        o.alias = other_word;
        return o;
    }
    constexpr option_def with_tilde() const {
        option_def o = *this;
        o.tilde_negates = true;
        return o;
    }
    constexpr option_def asking_when_read() const {
        option_def o = *this;
        o.asks_when_read = true;
        return o;
    }
    constexpr option_def redrawing() const {
        option_def o = *this;
        o.redraws = true;
        return o;
    }
    constexpr option_def at_least(int least, const char *message) const {
        option_def o = *this;
        o.minimum = least;
        o.below_minimum = message;
        return o;
    }
    constexpr option_def with_style_words() const {
        option_def o = *this;
        o.style_words = true;
        return o;
    }
    constexpr option_def menu(const char *menu_keys, const char *name) const {
        option_def o = *this;
        o.keys = menu_keys;
        o.menu_name = name;
        return o;
    }
    constexpr option_def cycling(const char *menu_keys, const char *const *messages,
                                 int count) const {
        option_def o = *this;
        o.keys = menu_keys;
        o.menu_cycle = messages;
        o.menu_cycle_length = count;
        return o;
    }
    constexpr option_def not_saved() const {
        option_def o = *this;
        o.saved = false;
        return o;
    }
    constexpr option_def written_after_cells() const {
        option_def o = *this;
        o.after_cells = true;
        return o;
    }
    constexpr option_def changing_results() const {
        option_def o = *this;
        o.changes_results = true;
        return o;
    }
};

constexpr option_def toggle(const char *word, int *variable, int initial) {
    return {.word = word, .variable = variable, .initial = static_cast<double>(initial)};
}
// A toggle held as a factor: on_value when on, 1 when off (its default).
constexpr option_def factor_toggle(const char *word, double *variable, double on_value) {
    return {.word = word, .real_variable = variable, .initial = 1.0, .on = on_value, .off = 1.0};
}
constexpr option_def number(const char *word, int *variable, int initial) {
    return {.word = word,
            .kind = option_kind::number,
            .variable = variable,
            .initial = static_cast<double>(initial)};
}
// One of the words that give a shared variable its value.
constexpr option_def choice(const char *word, int *variable, int initial, int value) {
    return {.word = word,
            .kind = option_kind::choice,
            .variable = variable,
            .initial = static_cast<double>(initial),
            .on = static_cast<double>(value)};
}

extern const option_def option_table[];
extern const size_t option_count;

// The current value, as a double for both kinds of variable.
double option_value(const option_def &o);
// Sets an option; a change marks the sheet modified.
void set_option_value(const option_def &o, double value);
// A toggle is on whenever it is not at its off value.
bool option_is_on(const option_def &o);
// The row whose word (not alias) is word; null if none.
const option_def *option_named(const char *word);
// Whether an option that changes what formulas give holds another value than at the last call
// (the first call after a reset counts as a change); the recalculation asks before each sweep.
bool result_options_changed();
