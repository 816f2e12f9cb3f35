// The parser of the command language: one command line, performed as it is read.
#pragma once

struct lexer_state;

// Set once a parse error has been shown for the current command; the key loop clears it with
// the message line, so each command (or each whole file read) shows at most one parse error.
extern bool parse_error_shown;

// Where the line being parsed comes from when it is a line of a file being read (file is null
// otherwise): its parse error names the line.
struct line_origin {
    const char *file;
    long line;
};
extern line_origin parse_origin;

// Whether the line parsed last had a token in error (then none of it was performed), and the
// place in it where the error was found.
extern bool last_line_failed;
extern int parse_failed_at;

// Parses and performs the command in input_line, the line editor's line, from its start; true
// when the parser's stack overflowed. edit_pos is left to the line editor.
bool parse_line();
// The same for a line held elsewhere, of any length (a line of a file or of standard input);
// input_line is left as it was.
bool parse_text(const char *text);
// A command line typed or given to the program, performed as one step of the undo history.
void perform_line(const char *line);

// The parser as at start-up: no parse error shown.
void reset_parser();

// Shows "message: <text read so far><=<rest of the line>" unless a parse error was shown; the
// line is the one the lexer reads, split where it has come to.
void report_parse_error(const lexer_state &lex, const char *message);
