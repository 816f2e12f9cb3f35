// Text as the terminal shows it: UTF-8 decoded one character at a time, and each character's
// width in terminal columns. The screen, the line editor, listings and the string functions
// all measure text here, so they never disagree on where a character ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// One character at the start of some text: its code point and how many bytes it takes. A byte
// that does not begin a well-formed UTF-8 sequence is a character of its own, one byte long,
// with valid false.
struct text_char {
    uint32_t code;
    int bytes;
    bool valid;
};

// The character at text (at most `available` bytes of it are read; available > 0). ASCII, most
// of the text there is, is answered here; next_multibyte_char decodes text whose first byte is
// not ASCII.
text_char next_multibyte_char(const char *text, size_t available);
inline text_char next_char(const char *text, size_t available) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    if (first < 0x80) return text_char{first, 1, true};
    return next_multibyte_char(text, available);
}

// The columns a character takes: 2 for CJK ideographs, fullwidth forms and most emoji, 0 for
// combining marks and other zero-width characters, 1 otherwise. The C library's wcwidth()
// answers while the locale is a UTF-8 one; otherwise, and for characters the library does not
// know, the built-in table does. An invalid byte takes one column.
// multibyte_char_width measures a valid character beyond ASCII.
int multibyte_char_width(text_char c);
inline int char_width(text_char c) {
    // Control characters and invalid bytes are shown as one column each, as ASCII always was.
    if (!c.valid || c.code < 0x80) return 1;
    return multibyte_char_width(c);
}
// The built-in table alone.
int fallback_code_width(uint32_t code);

// Whether the C library's character tables are used (the locale is a UTF-8 one and the
// built-in tables are not forced).
bool locale_tables_in_use();
// With true the built-in tables answer whatever the locale: tests measure text that way.
void force_builtin_text_tables(bool on);

// The columns the first `bytes` bytes of text take.
int text_columns(const char *text, size_t bytes);
int text_columns(const char *text);

// How many of the first `bytes` bytes of text fit in `columns` columns, cut between whole
// characters: a zero-width mark goes with the character before it. *used, when given, is set
// to the columns those bytes take.
size_t bytes_in_columns(const char *text, size_t bytes, int columns, int *used);

// Control characters (C0, DEL and C1) move a terminal's cursor or start escape sequences, so
// text given to a terminal never holds them: C0 and DEL show as "^M" and "^?", two columns,
// and C1 as U+FFFD, one. A byte that is not UTF-8 shows as "?". The sheet keeps the bytes;
// only what a terminal is given changes, and it is measured as it shows.
inline bool is_control_char(text_char c) {
    return c.valid && (c.code < 0x20 || (c.code >= 0x7f && c.code < 0xa0));
}
// One character as a terminal is given it: its bytes (or its stand-in's) and its columns.
struct shown_char {
    char bytes[4];
    int length;
    int width;
};
shown_char shown_form(const char *text, text_char c);
// The columns the first `bytes` bytes of text take as a terminal shows them.
int shown_columns(const char *text, size_t bytes);
int shown_columns(const char *text);
// Appends the first `bytes` bytes of text as a terminal shows them.
void append_terminal_text(std::string &out, const char *text, size_t bytes);

// Writes a character's code point as UTF-8 into out (room for 4 bytes); returns the bytes.
int encode_char(uint32_t code, char *out);
