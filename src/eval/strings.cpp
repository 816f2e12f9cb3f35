// The string evaluator and the string functions. Every operation owns the strings it receives
// from a sub-evaluation: it frees them or hands them on as its result, so an evaluation leaves
// no string behind. Only plain C strings live here: a trapped evaluation jumps straight out.
#include "eval/strings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "eval/dates.h"
#include "eval/eval.h"
#include "eval/external.h"
#include "eval/functions.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/host.h"
#include "model/text_width.h"

namespace {

const int work_size = 1024; // the formatting buffer of @fmt

// Truncation toward zero into a range wide enough for any string position; not-a-number is 0.
int64_t whole_part(double x) {
    if (x != x) return 0;
    if (x >= 9.0e18) return INT64_MAX;
    if (x <= -9.0e18) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Letter case for any script. ASCII keeps its own rules so that ASCII text reads exactly as it
// always has; other letters go by the C library in a UTF-8 locale and by the built-in pairs
// (Latin-1, Latin Extended-A, Greek, Cyrillic) otherwise.
struct case_span {
    uint32_t first, last; // lower-case letters
    int32_t shift;        // upper = lower + shift
    bool alternating;     // pairs upper, lower, upper, ...: only every other code is lower
};

const case_span case_spans[] = {
    {0x00e0, 0x00f6, -32, false}, {0x00f8, 0x00fe, -32, false}, {0x00ff, 0x00ff, 0x79, false},
    {0x0101, 0x012f, -1, true},   {0x0133, 0x0137, -1, true},   {0x013a, 0x0148, -1, true},
    {0x014b, 0x0177, -1, true},   {0x017a, 0x017e, -1, true},   {0x03ac, 0x03ac, -38, false},
    {0x03ad, 0x03af, -37, false}, {0x03b1, 0x03c1, -32, false}, {0x03c3, 0x03cb, -32, false},
    {0x03cc, 0x03cc, -64, false}, {0x03cd, 0x03ce, -63, false}, {0x0430, 0x044f, -32, false},
    {0x0450, 0x045f, -80, false}, {0x0461, 0x0481, -1, true},   {0x048b, 0x04bf, -1, true},
};

uint32_t builtin_upper(uint32_t code) {
    if (code == 0x03c2) return 0x03a3; // final sigma
    for (const case_span &s : case_spans)
        if (code >= s.first && code <= s.last && (!s.alternating || (code - s.first) % 2 == 0))
            return static_cast<uint32_t>(static_cast<int32_t>(code) + s.shift);
    return code;
}

uint32_t builtin_lower(uint32_t code) {
    for (const case_span &s : case_spans) {
        uint32_t lower = static_cast<uint32_t>(static_cast<int32_t>(code) - s.shift);
        if (lower >= s.first && lower <= s.last && (!s.alternating || (lower - s.first) % 2 == 0))
            return lower;
    }
    return code;
}

uint32_t upper_of(uint32_t code) {
    if (code < 0x80) return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    if (locale_tables_in_use()) {
        return static_cast<uint32_t>(towupper(static_cast<wint_t>(code)));
    }
    return builtin_upper(code);
}

uint32_t lower_of(uint32_t code) {
    if (code < 0x80) return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
    if (locale_tables_in_use()) {
        return static_cast<uint32_t>(towlower(static_cast<wint_t>(code)));
    }
    return builtin_lower(code);
}

bool is_lower(uint32_t c) {
    return upper_of(c) != c;
}
bool is_upper(uint32_t c) {
    return lower_of(c) != c;
}
bool is_word_char(uint32_t c) {
    if (c < 0x80) return is_lower(c) || is_upper(c) || (c >= '0' && c <= '9');
    if (locale_tables_in_use()) return iswalnum(static_cast<wint_t>(c)) != 0;
    return is_lower(c) || is_upper(c);
}

// Rewrites text character by character: change(code, index) gives the new code point of each
// well-formed character; bytes that are not UTF-8 stay as they are. Takes ownership of text.
template <typename F> char *recased(char *text, F change) {
    if (text == nullptr) return nullptr;
    size_t length = strlen(text);
    // A case change can take a character from two bytes to three, never more.
    char *out = static_cast<char *>(velaxmalloc(length * 2 + 1));
    size_t o = 0;
    for (size_t i = 0; i < length;) {
        text_char c = next_char(text + i, length - i);
        if (c.valid)
            o += static_cast<size_t>(encode_char(change(c.code), out + o));
        else
            out[o++] = text[i];
        i += static_cast<size_t>(c.bytes);
    }
    out[o] = '\0';
    velaxfree(text);
    return out;
}

// Reads the digits of a width or precision; false when the count alone would overflow the work
// area, so that the result could never be shown whole.
bool skip_count(const char *&p) {
    int count = 0;
    while (*p >= '0' && *p <= '9') {
        if (count < work_size) count = count * 10 + (*p - '0');
        p++;
    }
    return count < work_size;
}

// A format that printf may safely be given one double: literal text, "%%" anywhere, and
// exactly one conversion e, E, f, g or G with flags, width and precision but no "*" and no
// length modifier.
bool is_number_format(const char *format) {
    int conversions = 0;
    for (const char *p = format; *p != '\0'; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        while (*p != '\0' && strchr("-+ #0", *p) != nullptr)
            p++;
        if (!skip_count(p)) return false;
        if (*p == '.') {
            p++;
            if (!skip_count(p)) return false;
        }
        if (*p == '\0' || strchr("eEfgG", *p) == nullptr) return false;
        conversions++;
    }
    return conversions == 1;
}

char *string_of_range(expr_node *index, expr_node *range) {
    double k = eval_numeric(index);
    if (range == nullptr || !is_range_op(range->op)) {
        eval_error = INVALID;
        return nullptr;
    }
    area box = range_bounds(range);
    return stindex_in_range(k, box.r1, box.c1, box.r2, box.c2);
}

char *date_of(double v) {
    // A value with no whole part to speak of goes to date_string as one it cannot convert.
    if (!std::isfinite(v)) return date_string(INT64_MIN);
    return date_string(whole_part(v));
}

char *label_of_named_cell(expr_node *letters, expr_node *row) {
    double r = eval_numeric(row);
    const cell *c = cell_by_name(eval_string(letters), r);
    return velaxstrdup(c != nullptr && c->label != nullptr ? c->label : "");
}

} // namespace

char *string_concat(char *a, char *b) {
    if (a == nullptr && b == nullptr) return nullptr;
    size_t la = a != nullptr ? strlen(a) : 0, lb = b != nullptr ? strlen(b) : 0;
    char *joined = static_cast<char *>(velaxmalloc(la + lb + 1));
    if (la > 0) memcpy(joined, a, la);
    if (lb > 0) memcpy(joined + la, b, lb);
    joined[la + lb] = '\0';
    if (a != nullptr) velaxfree(a);
    if (b != nullptr) velaxfree(b);
    return joined;
}

namespace {

// The byte offset of the character at 0-based position `index`, or the text's length when it
// has fewer characters. An invalid byte counts as one character.
size_t offset_of_char(const char *text, size_t length, int64_t index) {
    size_t i = 0;
    for (; i < length && index > 0; index--)
        i += static_cast<size_t>(next_char(text + i, length - i).bytes);
    return i;
}

} // namespace

char *substring_of(char *text, double first, double last) {
    if (text == nullptr) return nullptr;
    size_t bytes = strlen(text);
    int64_t length = 0;
    for (size_t i = 0; i < bytes; length++)
        i += static_cast<size_t>(next_char(text + i, bytes - i).bytes);
    int64_t a = whole_part(first), b = whole_part(last);
    // Positions are 1-based and count characters; the guards keep the subtraction from
    // overflowing.
    a = a == INT64_MIN ? -1 : a - 1;
    b = b == INT64_MIN ? -1 : b - 1;
    if (b >= length || b < 0) b = length - 1;
    char *part;
    if (a < 0 || b < a) {
        part = velaxstrdup("");
    } else {
        size_t from = offset_of_char(text, bytes, a);
        size_t to = from + offset_of_char(text + from, bytes - from, b - a + 1);
        part = static_cast<char *>(velaxmalloc(to - from + 1));
        memcpy(part, text + from, to - from);
        part[to - from] = '\0';
    }
    velaxfree(text);
    return part;
}

char *format_number_text(char *format, double number) {
    if (format == nullptr) return nullptr;
    char text[work_size];
    if (is_number_format(format)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        snprintf(text, sizeof text, format, number);
#pragma GCC diagnostic pop
    } else {
        snprintf(text, sizeof text, "%s", format);
    }
    velaxfree(format);
    return velaxstrdup(text);
}

char *upper_text(char *text) {
    return recased(text, [](uint32_t c) { return upper_of(c); });
}

char *lower_text(char *text) {
    return recased(text, [](uint32_t c) { return lower_of(c); });
}

char *capitalise_text(char *text) {
    if (text == nullptr) return nullptr;
    bool any_lower = false;
    size_t length = strlen(text);
    for (size_t i = 0; i < length;) {
        text_char c = next_char(text + i, length - i);
        if (c.valid && is_lower(c.code)) any_lower = true;
        i += static_cast<size_t>(c.bytes);
    }
    bool word_start = true;
    return recased(text, [&](uint32_t c) {
        if (!is_word_char(c)) {
            word_start = true;
        } else if (word_start) {
            word_start = false;
            return upper_of(c);
        } else if (!any_lower) {
            // Only an all-capitals text is lowered: mixed case is taken as meant.
            return lower_of(c);
        }
        return c;
    });
}

char *column_letters_text(double column) {
    int64_t k = whole_part(column);
    if (column != column || k < 0 || k >= MAX_COLS) return velaxstrdup("");
    return velaxstrdup(column_name(static_cast<int>(k)));
}

char *eval_string(expr_node *e) {
    if (e == nullptr) return nullptr;
    switch (e->op) {
    case OP_STRING: return e->text != nullptr ? velaxstrdup(e->text) : nullptr;
    case OP_REF: {
        const cell *c = e->target();
        return c != nullptr && c->label != nullptr ? velaxstrdup(c->label) : nullptr;
    }
    case OP_FIXED: return eval_string(e->right());
    case OP_CONCAT: {
        char *b = eval_string(e->right());
        return string_concat(eval_string(e->left()), b);
    }
    case OP_COND:
    case OP_IF: {
        double c = eval_numeric(e->left());
        return eval_string(c == 0 ? second_of(e->right()) : first_of(e->right()));
    }
    case OP_SUBSTR: {
        double last = eval_numeric(second_of(e->right()));
        double first = eval_numeric(first_of(e->right()));
        return substring_of(eval_string(e->left()), first, last);
    }
    case OP_FMT: {
        double number = eval_numeric(e->right());
        return format_number_text(eval_string(e->left()), number);
    }
    case OP_UPPER: return upper_text(eval_string(e->right()));
    case OP_LOWER: return lower_text(eval_string(e->right()));
    case OP_CAPITAL: return capitalise_text(eval_string(e->right()));
    case OP_COLTOA: return column_letters_text(eval_numeric(e->right()));
    case OP_SVAL: return label_of_named_cell(e->left(), e->right());
    case OP_STINDEX: return string_of_range(e->left(), e->right());
    case OP_DATE: return date_of(eval_numeric(e->right()));
    case OP_EXT: {
        double number = eval_numeric(e->right());
        return run_external(eval_string(e->left()), number);
    }
    default:
        show_message("Illegal string expression");
        illegal_expression = true;
        return nullptr;
    }
}
