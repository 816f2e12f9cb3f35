// The lexer of the command language: cuts a command line into tokens for the parser, one per call,
// and offers its column-letter conversion to the string functions.
#pragma once

// The line being read: input_line for a typed command, or a line of a file or of standard
// input, which may be far longer than the command line.
extern const char *lexer_text;

// The next token of lexer_text from edit_pos on; its value is left in the parser's token value
// (token_value) and edit_pos moves just past it. The end of the line is a negative kind.
int lexer();

// Set by the parser when the rest of the line must not be read (after a file was read or
// written through input_line); the lexer then reports the end of the line.
extern bool line_ended;

// A chain of operators builds a tree as deep as the chain is long, and evaluation, printing and
// release walk trees recursively: a line may hold only so many operators that the deepest tree
// it can build is still walked safely. A command line holds a few hundred.
constexpr int MAX_LINE_OPERATORS = 10000;
// Whether the line holds more operator characters (outside strings) than that.
bool too_many_operators(const char *text);

// Whether the word is a keyword of expressions (in any case); such a word is never read as a
// defined name.
bool is_expression_word(const char *word, int length);

// One or two column letters to the column index: A=0 ... Z=25, AA=26 ... ZZ=701.
// Letters are folded to upper case by clearing the 0x20 bit; nothing else is checked.
int column_value(const char *text, int length);
