// Numbers written in text, read to the nearest double.
#pragma once

// Reads a number ([sign] digits [e exp] [. digits] [e exp]; a later exponent replaces an
// earlier one) at text, stores its correctly rounded value and returns the first unused byte.
// A number too large for a double is reported and read as 0.
const char *number_scanner(const char *text, double *value);
// The message for a number too large for a double: a floating-point fault of the conversion.
void report_number_overflow();
