// The actions of the set command on rows of the options table: the grammar reads an option
// word as the row's index and calls one of these.
#pragma once

#include "model/options.h"

// set word (on) and set !word (off).
void set_toggle_option(const option_def &o, bool on);
// set word for a choice: the variable takes the row's value.
void choose_option(const option_def &o);
// set word = n; a value below the row's minimum is refused with its message and the option
// takes the minimum.
void set_number_option(const option_def &o, int n);
