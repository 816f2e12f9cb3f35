// The lexer of the command language: cuts a command line into tokens for the parser, one per call,
// and offers its column-letter conversion to the string functions.
#pragma once

// What the lexer knows of the line it reads. Each parse makes its own, so a line of a file that
// the line being parsed reads is lexed apart from it.
struct lexer_state {
    // The line: input_line for a typed command, or a line of a file or of standard input,
    // which may be far longer than the command line.
    const char *text;
    int pos = 0;              // where the next token is looked for
    int previous[2] = {0, 0}; // the two tokens read last, the latest first
    int command = 0;          // the line's first token
    // Set by the parser when the rest of the line must not be read (after a file was read or
    // written); the lexer then reports the end of the line.
    bool ended = false;
};

// The next token of the line; its value is left in the parser's token value (token_value) and
// the position moves just past it. The end of the line is a negative kind.
int lexer(lexer_state *lex);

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
