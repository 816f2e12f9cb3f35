// The lexer: command words for the first word of a line, expression words after it, column
// names, numbers, quoted strings, range hints in square brackets and defined names. Also the
// column-letter and number conversions that the string functions share.
#include "lang/lexer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grammar.hpp"
#include "lang/functions_table.h"
#include "lang/parse.h"
#include "model/alloc.h"
#include "model/globals.h"
#include "model/names.h"
#include "ui/message.h"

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
};

// Words of expressions and options other than function names; every word after the first.
const keyword expression_words[] = {
    {"ERROR", K_ERROR},
    {"INVALID", K_INVALID},
    {"FIXED", K_FIXED},
    // Options of set, and the styles of tables.
    {"AUTO", K_AUTO},
    {"AUTOCALC", K_AUTOCALC},
    {"BYROWS", K_BYROWS},
    {"BYCOLS", K_BYCOLS},
    {"ITERATIONS", K_ITERATIONS},
    {"NUMERIC", K_NUMERIC},
    {"PRESCALE", K_PRESCALE},
    {"EXTFUN", K_EXTFUN},
    {"CELLCUR", K_CELLCUR},
    {"TOPROW", K_TOPROW},
    {"TBLSTYLE", K_TBLSTYLE},
    {"RNDINFINITY", K_RNDINFINITY},
    {"CRACTION", K_CRACTION},
    {"ROWLIMIT", K_ROWLIMIT},
    {"COLLIMIT", K_COLLIMIT},
    {"TBL", K_TBL},
    {"LATEX", K_LATEX},
    {"SLATEX", K_SLATEX},
    {"TEX", K_TEX},
    {"FRAME", K_FRAME},
    {"CSV", K_CSV},
    {"TSV", K_TSV},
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
template <size_t N> int find_keyword(const keyword (&table)[N], const char *word, size_t length) {
    for (const keyword &k : table) {
        if (strlen(k.word) != length) continue;
        size_t i = 0;
        while (i < length && ((k.word[i] ^ word[i]) & ~0xA0 & 0xFF) == 0)
            i++;
        if (i == length) return k.token;
    }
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

// A word of one or two letters is a column name unless it is one of the short function words,
// which count in lower case only.
int word_token(const char *word, size_t length, bool first_word) {
    if (length < 3) {
        if (const function_info *f = function_by_word(word, static_cast<int>(length)))
            return function_token(*f);
        token_value.ival = column_value(word, static_cast<int>(length));
        return COLUMN;
    }
    if (first_word) {
        if (int token = find_keyword(command_words, word, length)) return token;
    } else {
        if (int token = find_keyword(expression_words, word, length)) return token;
        if (const function_info *f = function_by_word(word, static_cast<int>(length)))
            return function_token(*f);
    }
    if (named_range *n = find_name(word, static_cast<int>(length))) {
        token_value.rref.from = n->from;
        token_value.rref.to = n->to;
        return n->is_range ? NAMED_RANGE : NAMED_CELL;
    }
    report_parse_error("Unintelligible word");
    return UNINTELLIGIBLE;
}

// A number too large for a double is a floating-point fault of the conversion.
void report_overflow() {
    show_message("Floating point exception");
}

// Digits of a number kept for the conversion: enough for any double to round correctly; a
// non-zero digit beyond them is remembered as one more digit, which keeps the rounding right.
constexpr int KEPT_DIGITS = 800;

struct digit_collector {
    char digits[KEPT_DIGITS + 2];
    int count = 0;
    bool sticky = false;
    long point = 0; // the value is 0.digits times 10 to the power of point (and the exponent)

    void integer_digit(char d) {
        if (count == 0 && d == '0') return;
        add(d);
        point++;
    }
    void fraction_digit(char d) {
        if (count == 0 && d == '0') {
            point--;
            return;
        }
        add(d);
    }
    void add(char d) {
        if (count < KEPT_DIGITS)
            digits[count++] = d;
        else if (d != '0')
            sticky = true;
    }
};

// An exponent: optional sign, then digits (none means 0). Bounded far beyond any double.
const char *scan_exponent(const char *p, long *exponent) {
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long n = 0;
    while (is_digit(static_cast<unsigned char>(*p))) {
        if (n < 100000000) n = n * 10 + (*p - '0');
        p++;
    }
    *exponent = negative ? -n : n;
    return p;
}

} // namespace

bool is_expression_word(const char *word, int length) {
    return length >= 3 && (find_keyword(expression_words, word, static_cast<size_t>(length)) != 0 ||
                           function_by_word(word, length) != nullptr);
}

int column_value(const char *text, int length) {
    int first = (text[0] & ~0x20) - 'A';
    if (length < 2) return first;
    return 26 * (first + 1) + ((text[1] & ~0x20) - 'A');
}

const char *number_scanner(const char *text, double *value) {
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    digit_collector d;
    long exponent = 0;
    while (is_digit(static_cast<unsigned char>(*p)))
        d.integer_digit(*p++);
    if (*p == 'e' || *p == 'E') p = scan_exponent(p + 1, &exponent);
    if (*p == '.') {
        p++;
        while (is_digit(static_cast<unsigned char>(*p)))
            d.fraction_digit(*p++);
    }
    if (*p == 'e' || *p == 'E') p = scan_exponent(p + 1, &exponent);

    double v = 0.0;
    if (d.count > 0) {
        if (d.sticky) d.digits[d.count++] = '1';
        d.digits[d.count] = '\0';
        char text_form[KEPT_DIGITS + 40];
        snprintf(text_form, sizeof text_form, "0.%se%ld", d.digits, d.point + exponent);
        v = strtod(text_form, nullptr);
        if (std::isinf(v)) {
            report_overflow();
            v = 0.0;
        }
    }
    *value = negative ? -v : v;
    return p;
}

namespace {

// A number at input_line + start: INTEGER up to 32767 when written with digits alone,
// REAL otherwise.
int number_token(int start) {
    const char *begin = input_line + start;
    const char *p = begin;
    if (*p == '.') {
        const char *end = number_scanner(begin, &token_value.fval);
        edit_pos = static_cast<int>(end - input_line);
        return REAL;
    }
    // The digits alone, as the running value of the digit loop: an overflow keeps what was
    // accumulated before it.
    double accumulated = 0.0;
    bool overflow = false;
    while (is_digit(static_cast<unsigned char>(*p))) {
        double next = accumulated * 10 + (*p - '0');
        if (std::isinf(next)) overflow = true;
        if (!overflow) accumulated = next;
        p++;
    }
    if (*p == '.' || *p == 'e' || *p == 'E') {
        const char *end = number_scanner(begin, &token_value.fval);
        edit_pos = static_cast<int>(end - input_line);
        return REAL;
    }
    edit_pos = static_cast<int>(p - input_line);
    if (overflow) {
        report_overflow();
        token_value.fval = accumulated;
        return REAL;
    }
    if (accumulated > 32767) {
        number_scanner(begin, &token_value.fval);
        return REAL;
    }
    token_value.ival = static_cast<int>(accumulated);
    return INTEGER;
}

// The text between double quotes; a quote directly after a backslash does not end it, and both
// stay in the text. An unterminated string runs to the end of the line.
int string_token(int start) {
    const char *begin = input_line + start + 1;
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
    edit_pos = static_cast<int>(p - input_line);
    return STRING_LIT;
}

} // namespace

int lexer() {
    if (line_ended || edit_pos < 0 || edit_pos >= INPUT_LINE_SIZE) return -1;
    bool first_word = edit_pos == 0;
    int pos = edit_pos;
    while (is_blank(static_cast<unsigned char>(input_line[pos])))
        pos++;
    unsigned char c = static_cast<unsigned char>(input_line[pos]);
    if (c == '\0') {
        edit_pos = pos;
        return -1;
    }
    if (is_letter(c)) {
        int end = pos;
        while (is_letter(static_cast<unsigned char>(input_line[end])))
            end++;
        unsigned char next = static_cast<unsigned char>(input_line[end]);
        if (end - pos >= 3 && (is_digit(next) || next == '_')) {
            while (is_letter(static_cast<unsigned char>(input_line[end])) ||
                   is_digit(static_cast<unsigned char>(input_line[end])) || input_line[end] == '_')
                end++;
        }
        edit_pos = end;
        return word_token(input_line + pos, static_cast<size_t>(end - pos), first_word);
    }
    if (is_digit(c) || c == '.') return number_token(pos);
    if (c == '"') return string_token(pos);
    if (c == '[') {
        // A range hint written by the command keys: skipped, and never a first word after it.
        const char *close = strchr(input_line + pos, ']');
        edit_pos = close ? static_cast<int>(close - input_line) + 1
                         : pos + static_cast<int>(strlen(input_line + pos));
        return lexer();
    }
    edit_pos = pos + 1;
    return c;
}
