// The options of the set command, one row each: the word, the variable, its start-up default,
// how `set` spells it, its key in the toggle menu and whether the options line of a data file
// saves it. The set command, the options line, the toggle menu and the reset all read the rows.
//
// To add an option: declare and define its variable with the others (model/globals), add its
// row to option_table in options.cpp, where its place is its place on the options line. A
// toggle is `set word` / `set !word`; a number is `set word = n`; a choice is a bare word that
// gives its variable the row's value (several rows may share one variable). The lexer knows
// the word from the row; the toggle menu learns a toggle's key and message from it.
#pragma once

#include <cstddef>

enum class option_kind {
    toggle, // set word, set !word: on and off values
    number, // set word = n
    choice, // set word: the variable takes this row's value
};

struct option_def {
    const char *word;  // lower case; null for an option that only the toggle menu changes
    const char *alias; // another word for the same option, or null
    option_kind kind;
    int *variable;                 // the option's variable, or
    double *real_variable;         // for an option held as a factor
    double initial;                // start-up default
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
    bool saved = true; // written on the options line when not at its default
};

extern const option_def option_table[];
extern const size_t option_count;

// The current value, as a double for both kinds of variable.
double option_value(const option_def &o);
void set_option_value(const option_def &o, double value);
// A toggle is on whenever it is not at its off value.
bool option_is_on(const option_def &o);
// The row whose word (not alias) is word; null if none.
const option_def *option_named(const char *word);
