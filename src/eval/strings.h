// The string evaluator: the text a string-valued formula stands for (constants, #, cell
// labels, the conditional) and the string functions @substr, @upper, @lower, @capital, @fmt,
// @coltoa and @sval. Results are owned strings from velaxmalloc, or null for no string.
#pragma once

struct expr_node;

// The text the tree stands for, owned by the caller; null for no string. Never fails: a node
// that has no text shows "Illegal string expression" and sets illegal_expression.
char *eval_string(expr_node *e);
// Joins two owned strings (either may be null) into a new one and frees them; null only when
// both are null.
char *string_concat(char *a, char *b);

// The string functions on their evaluated arguments. Each takes ownership of its string
// argument and returns an owned string (null stays null where the function says so).
// Characters first..last (1-based, inclusive); a last position of 0 or less reads to the end.
char *substring_of(char *text, double first, double last);
// The format with one e, E, f, g or G conversion applied to the number; any other format
// comes back as its own text. Bounded to 1023 characters.
char *format_number_text(char *format, double number);
// ASCII case changes, in place.
char *upper_text(char *text);
char *lower_text(char *text);
// Capitalises each word; the rest of a word is lowered only in an all-capitals text.
char *capitalise_text(char *text);
// Column letters of trunc(column): 0 gives A, 701 ZZ; an empty string outside that span.
char *column_letters_text(double column);
