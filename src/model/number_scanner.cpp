// The number scanner: a number written in text to the nearest double, for the lexer and for
// the conversion of strings to numbers.
#include "model/number_scanner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/host.h"

// A number too large for a double is a floating-point fault of the conversion.
void report_number_overflow() {
    show_message("Floating point exception");
}

namespace {

bool is_digit(int c) {
    return c >= '0' && c <= '9';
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
            report_number_overflow();
            v = 0.0;
        }
    }
    *value = negative ? -v : v;
    return p;
}
