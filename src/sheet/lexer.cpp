// The lexer: command words for the first word of a line, expression words after it, column
// names, numbers, quoted strings, range hints in square brackets and defined names. Also the
// column-letter conversion that the string functions share.
#include "sheet/lexer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grammar.hpp"
#include "lang/functions_table.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/host.h"
#include "model/names.h"
#include "model/number_scanner.h"
#include "model/options.h"
#include "model/table_style.h"
#include "sheet/parse.h"

namespace {

struct keyword {
    const char *word;
    int token;
};

// Words that start a command; looked up only for the first word of a line.
const keyword command_words[] = {
    {"FORMAT", S_FORMAT},
    {"FMT", S_FMT},
    {"LABEL", S_LABEL},
    {"LEFTSTRING", S_LEFTSTRING},
    {"RIGHTSTRING", S_RIGHTSTRING},
    {"GET", S_GET},
    {"PUT", S_PUT},
    {"MERGE", S_MERGE},
    {"LET", S_LET},
    {"WRITE", S_WRITE},
    {"TBL", S_TBL},
    {"COPY", S_COPY},
    {"SHOW", S_SHOW},
    {"ERASE", S_ERASE},
    {"FILL", S_FILL},
    {"LOCK", S_LOCK},
    {"UNLOCK", S_UNLOCK},
    {"GOTO", S_GOTO},
    {"DEFINE", S_DEFINE},
    {"UNDEFINE", S_UNDEFINE},
    {"VALUE", S_VALUE},
    {"MDIR", S_MDIR},
    {"HIDE", S_HIDE},
    {"SET", S_SET},
    {"UNDO", S_UNDO},
    {"REDO", S_REDO},
    {"CHART", S_CHART},
    {"SORT", S_SORT},
    {"INSERT", S_INSERT},
    {"DELETE", S_DELETE},
    {"DUPLICATE", S_DUPLICATE},
    {"PULL", S_PULL},
};

// Words of expressions other than function names; every word after the first. The words of
// options and table styles come from their tables.
const keyword expression_words[] = {
    {"ERROR", K_ERROR},   {"INVALID", K_INVALID}, {"FIXED", K_FIXED},
    {"DESC", K_DESC},     {"ROW", K_ROW},         {"ROWS", K_ROW},
    {"COLUMN", K_COLUMN}, {"COLUMNS", K_COLUMN},  {"MERGE", K_MERGE},
};

// Bytes above 0x7F are neither letters, digits nor blanks: they come back as single tokens.
bool is_letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Keywords match in any case: the 0x20 and 0x80 bits of each byte are ignored.
bool same_keyword(const char *keyword, const char *word, int length) {
    for (int i = 0; i < length; i++)
        if (keyword[i] == '\0' || ((keyword[i] ^ word[i]) & ~0xA0 & 0xFF) != 0) return false;
    return keyword[length] == '\0';
}

template <size_t N> int find_keyword(const keyword (&table)[N], const char *word, size_t length) {
    for (const keyword &k : table)
        if (same_keyword(k.word, word, static_cast<int>(length))) return k.token;
    return 0;
}

// The token of a function: one kind for each form of arguments, carrying the operator code.
int function_token(const function_info &f) {
    token_value.ival = f.op;
    switch (f.form) {
    case FORM_CONSTANT: return K_PI;
    case FORM_NONE: return FN_NONE;
    case FORM_ONE: return FN_ONE;
    case FORM_TWO: return FN_TWO;
    case FORM_THREE: return FN_THREE;
    case FORM_THREE_ALT: return FN_THREE_ALT;
    case FORM_RANGE: return FN_RANGE;
    case FORM_RANGE_OR_LIST: return FN_RANGE_OR_LIST;
    case FORM_LIST: break;
    case FORM_VALUE_RANGE: return FN_VALUE_RANGE;
    case FORM_VALUE_RANGE_N: return FN_VALUE_RANGE_N;
    }
    return UNINTELLIGIBLE;
}

// The token of an option word, by how set spells the option.
int option_token(const option_def &o) {
    switch (o.kind) {
    case option_kind::toggle: return o.tilde_negates ? K_TOGGLE_TILDE : K_TOGGLE;
    case option_kind::choice: return K_CHOICE;
    case option_kind::number: return o.style_words ? K_STYLE_OPTION : K_NUMBER_OPTION;
    }
    return UNINTELLIGIBLE;
}

// The words of the options table and of the table styles, which follow set; 0 when the word
// is neither. *value is the option's row or the style.
int option_or_style_word(const char *word, int length, int *value) {
    for (size_t i = 0; i < option_count; i++) {
        const option_def &o = option_table[i];
        if ((o.word != nullptr && same_keyword(o.word, word, length)) ||
            (o.alias != nullptr && same_keyword(o.alias, word, length))) {
            *value = static_cast<int>(i);
            return option_token(o);
        }
    }
    *value = table_style_named(word, length, same_keyword);
    return *value < 0 ? 0 : K_TBL;
}

// A word of one or two letters is a column name unless it is one of the short function words,
// which count in lower case only.
int word_token(lexer_state &lex, const char *word, size_t length, bool first_word) {
    if (length < 3) {
        if (const function_info *f = function_by_word(word, static_cast<int>(length)))
            return function_token(*f);
        token_value.ival = column_value(word, static_cast<int>(length));
        return COLUMN;
    }
    if (first_word) {
        if (int token = find_keyword(command_words, word, length)) {
            // The chart's words are its own: the rest of the line is its value.
            if (token == S_CHART) {
                token_value.sval = velaxstrdup(lex.text + lex.pos);
                lex.pos += static_cast<int>(strlen(lex.text + lex.pos));
            }
            return token;
        }
    } else {
        if (int token = find_keyword(expression_words, word, length)) return token;
        int value;
        if (int token = option_or_style_word(word, static_cast<int>(length), &value)) {
            token_value.ival = value;
            return token;
        }
        if (const function_info *f = function_by_word(word, static_cast<int>(length)))
            return function_token(*f);
    }
    if (named_range *n = find_name(word, static_cast<int>(length))) {
        token_value.name = n;
        return n->is_range ? NAMED_RANGE : NAMED_CELL;
    }
    report_parse_error(lex, "Unintelligible word");
    return UNINTELLIGIBLE;
}

} // namespace

bool is_expression_word(const char *word, int length) {
    if (length < 3) return false;
    if (find_keyword(expression_words, word, static_cast<size_t>(length)) != 0) return true;
    int value;
    return option_or_style_word(word, length, &value) != 0 ||
           function_by_word(word, length) != nullptr;
}

int column_value(const char *text, int length) {
    int first = (text[0] & ~0x20) - 'A';
    if (length < 2) return first;
    return 26 * (first + 1) + ((text[1] & ~0x20) - 'A');
}

namespace {

// A number in the place of a row number: after a column name (and its "$"), or as a row of
// the row and column commands (hide, show, insert, delete, duplicate).
bool at_row_number(const lexer_state &lex) {
    int last = lex.previous[0], before = lex.previous[1];
    if (lex.command == S_FORMAT) return false;
    if (last == COLUMN || (last == '$' && before == COLUMN) || last == S_HIDE || last == K_ROW)
        return true;
    bool line_command = lex.command == S_SHOW || lex.command == S_HIDE || lex.command == S_INSERT ||
                        lex.command == S_DELETE || lex.command == S_DUPLICATE;
    return line_command && (last == S_SHOW || (last == ':' && before == INTEGER));
}

// Digits, a point and digits with no exponent after them, 15 digits at most in all: the
// digits as one whole number and the power of ten to divide by are both exact doubles, so
// the one division rounds the value as the number scanner does. *end is set past the digits.
bool short_decimal(const char *begin, const char *point, double *value, const char **end) {
    static const double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr int most_digits = 15;
    int count = static_cast<int>(point - begin);
    if (count > most_digits) return false;
    int64_t digits = 0;
    for (const char *p = begin; p < point; p++)
        digits = digits * 10 + (*p - '0');
    const char *p = point + 1;
    int places = 0;
    for (; is_digit(static_cast<unsigned char>(*p)); p++, places++)
        digits = count + places < most_digits ? digits * 10 + (*p - '0') : digits;
    if (count + places > most_digits || *p == 'e' || *p == 'E') return false;
    *value = static_cast<double>(digits) / powers_of_ten[places];
    *end = p;
    return true;
}

// A number at the start'th byte of the line: INTEGER up to 32767 when written with digits
// alone, or up to the last row number in the place of a row; REAL otherwise.
int number_token(lexer_state &lex, int start) {
    const char *begin = lex.text + start;
    const char *p = begin;
    if (*p == '.') {
        const char *end = number_scanner(begin, &token_value.fval);
        lex.pos = static_cast<int>(end - lex.text);
        return REAL;
    }
    // The digits alone, as the running value of the digit loop: an overflow keeps what was
    // accumulated before it. The first 15 digits are exact as a whole number.
    int64_t whole = 0;
    for (int n = 0; n < 15 && is_digit(static_cast<unsigned char>(*p)); n++, p++)
        whole = whole * 10 + (*p - '0');
    double accumulated = static_cast<double>(whole);
    bool overflow = false;
    while (is_digit(static_cast<unsigned char>(*p))) {
        double next = accumulated * 10 + (*p - '0');
        if (std::isinf(next)) overflow = true;
        if (!overflow) accumulated = next;
        p++;
    }
    if (*p == '.' && !overflow && short_decimal(begin, p, &token_value.fval, &p)) {
        lex.pos = static_cast<int>(p - lex.text);
        return REAL;
    }
    if (*p == '.' || *p == 'e' || *p == 'E') {
        const char *end = number_scanner(begin, &token_value.fval);
        lex.pos = static_cast<int>(end - lex.text);
        return REAL;
    }
    lex.pos = static_cast<int>(p - lex.text);
    if (overflow) {
        report_number_overflow();
        token_value.fval = accumulated;
        return REAL;
    }
    bool row_number = at_row_number(lex);
    if (row_number && accumulated >= MAX_ROWS) {
        report_parse_error(lex, "Row numbers end at 1048575");
        return UNINTELLIGIBLE;
    }
    if (accumulated > 32767 && !row_number) {
        number_scanner(begin, &token_value.fval);
        return REAL;
    }
    token_value.ival = static_cast<int>(accumulated);
    return INTEGER;
}

// The text between double quotes; a quote directly after a backslash does not end it, and both
// stay in the text. An unterminated string runs to the end of the line.
int string_token(lexer_state &lex, int start) {
    const char *begin = lex.text + start + 1;
    const char *p = begin;
    // p[-1] of the first character is the opening quote, never a backslash.
    while (*p != '\0' && !(*p == '"' && p[-1] != '\\'))
        p++;
    size_t length = static_cast<size_t>(p - begin);
    char *text = static_cast<char *>(velaxmalloc(length + 1));
    memcpy(text, begin, length);
    text[length] = '\0';
    token_value.sval = text;
    if (*p == '"') p++;
    lex.pos = static_cast<int>(p - lex.text);
    return STRING_LIT;
}

} // namespace

bool too_many_operators(const char *text) {
    // Each operator is one character: a line no longer than the limit is within it.
    if (strnlen(text, MAX_LINE_OPERATORS + 1) <= MAX_LINE_OPERATORS) return false;
    // Every line read is counted, so the operator characters are a table, not a search.
    static const auto is_operator = [] {
        static bool table[256] = {};
        for (const char *o = "+-*/%^#&|<>=?:,~!("; *o != '\0'; o++)
            table[static_cast<unsigned char>(*o)] = true;
        return table;
    }();
    int operators = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '"') {
            // A string's text holds no operators; its end is found as the lexer finds it.
            for (p++; *p != '\0' && !(*p == '"' && p[-1] != '\\'); p++) {
            }
            if (*p == '\0') break;
        } else if (is_operator[static_cast<unsigned char>(*p)] &&
                   ++operators > MAX_LINE_OPERATORS) {
            return true;
        }
    }
    return false;
}

namespace {

int next_token(lexer_state &lex) {
    if (lex.ended || lex.pos < 0) return -1;
    const char *text = lex.text;
    bool first_word = lex.pos == 0;
    int pos = lex.pos;
    while (is_blank(static_cast<unsigned char>(text[pos])))
        pos++;
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == '\0') {
        lex.pos = pos;
        return -1;
    }
    if (is_letter(c)) {
        int end = pos;
        while (is_letter(static_cast<unsigned char>(text[end])))
            end++;
        unsigned char next = static_cast<unsigned char>(text[end]);
        if (end - pos >= 3 && (is_digit(next) || next == '_')) {
            while (is_letter(static_cast<unsigned char>(text[end])) ||
                   is_digit(static_cast<unsigned char>(text[end])) || text[end] == '_')
                end++;
        }
        lex.pos = end;
        return word_token(lex, text + pos, static_cast<size_t>(end - pos), first_word);
    }
    if (is_digit(c) || c == '.') return number_token(lex, pos);
    if (c == '"') return string_token(lex, pos);
    if (c == '[') {
        // A range hint written by the command keys: skipped, and never a first word after it.
        const char *close = strchr(text + pos, ']');
        lex.pos =
            close ? static_cast<int>(close - text) + 1 : pos + static_cast<int>(strlen(text + pos));
        return next_token(lex);
    }
    lex.pos = pos + 1;
    return c;
}

} // namespace

int lexer(lexer_state *lex) {
    int token = next_token(*lex);
    if (lex->command == 0) lex->command = token;
    lex->previous[1] = lex->previous[0];
    lex->previous[0] = token;
    return token;
}
