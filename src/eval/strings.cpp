// The string evaluator and the string functions. Every operation owns the strings it receives
// from a sub-evaluation: it frees them or hands them on as its result, so an evaluation leaves
// no string behind. Only plain C strings live here: a trapped evaluation jumps straight out.
#include "eval/strings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "eval/dates.h"
#include "eval/eval.h"
#include "eval/external.h"
#include "eval/functions.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/host.h"

namespace {

const int work_size = 1024; // the formatting buffer of @fmt

// Truncation toward zero into a range wide enough for any string position; not-a-number is 0.
int64_t whole_part(double x) {
    if (x != x) return 0;
    if (x >= 9.0e18) return INT64_MAX;
    if (x <= -9.0e18) return INT64_MIN;
    return static_cast<int64_t>(x);
}

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}
bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_word_char(char c) {
    return is_lower(c) || is_upper(c) || (c >= '0' && c <= '9');
}

// Reads the digits of a width or precision; false when there are too many to be meant.
bool skip_count(const char *&p) {
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        p++;
        digits++;
    }
    return digits <= 3;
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

char *substring_of(char *text, double first, double last) {
    if (text == nullptr) return nullptr;
    int64_t length = static_cast<int64_t>(strlen(text));
    int64_t a = whole_part(first), b = whole_part(last);
    // Positions are 1-based; the guards keep the subtraction from overflowing.
    a = a == INT64_MIN ? -1 : a - 1;
    b = b == INT64_MIN ? -1 : b - 1;
    if (b >= length || b < 0) b = length - 1;
    char *part;
    if (a < 0 || b < a) {
        part = velaxstrdup("");
    } else {
        part = static_cast<char *>(velaxmalloc(b - a + 2));
        memcpy(part, text + a, b - a + 1);
        part[b - a + 1] = '\0';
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
    for (char *p = text; p != nullptr && *p != '\0'; p++)
        if (is_lower(*p)) *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

char *lower_text(char *text) {
    for (char *p = text; p != nullptr && *p != '\0'; p++)
        if (is_upper(*p)) *p = static_cast<char>(*p - 'A' + 'a');
    return text;
}

char *capitalise_text(char *text) {
    if (text == nullptr) return nullptr;
    bool any_lower = false;
    for (const char *p = text; *p != '\0'; p++)
        if (is_lower(*p)) any_lower = true;
    bool word_start = true;
    for (char *p = text; *p != '\0'; p++) {
        if (!is_word_char(*p)) {
            word_start = true;
        } else if (word_start) {
            word_start = false;
            if (is_lower(*p)) *p = static_cast<char>(*p - 'a' + 'A');
        } else if (is_upper(*p) && !any_lower) {
            // Only an all-capitals text is lowered: mixed case is taken as meant.
            *p = static_cast<char>(*p - 'A' + 'a');
        }
    }
    return text;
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
        const cell *c = e->ref.target;
        return c != nullptr && c->label != nullptr ? velaxstrdup(c->label) : nullptr;
    }
    case OP_FIXED: return eval_string(e->right);
    case OP_CONCAT: {
        char *b = eval_string(e->right);
        return string_concat(eval_string(e->left), b);
    }
    case OP_COND:
    case OP_IF: {
        double c = eval_numeric(e->left);
        return eval_string(c == 0 ? second_of(e->right) : first_of(e->right));
    }
    case OP_SUBSTR: {
        double last = eval_numeric(second_of(e->right));
        double first = eval_numeric(first_of(e->right));
        return substring_of(eval_string(e->left), first, last);
    }
    case OP_FMT: {
        double number = eval_numeric(e->right);
        return format_number_text(eval_string(e->left), number);
    }
    case OP_UPPER: return upper_text(eval_string(e->right));
    case OP_LOWER: return lower_text(eval_string(e->right));
    case OP_CAPITAL: return capitalise_text(eval_string(e->right));
    case OP_COLTOA: return column_letters_text(eval_numeric(e->right));
    case OP_SVAL: return label_of_named_cell(e->left, e->right);
    case OP_STINDEX: return string_of_range(e->left, e->right);
    case OP_DATE: return date_of(eval_numeric(e->right));
    case OP_EXT: {
        double number = eval_numeric(e->right);
        return run_external(eval_string(e->left), number);
    }
    default:
        show_message("Illegal string expression");
        illegal_expression = 1;
        return nullptr;
    }
}
