// Numbers to text. The column formats write what printf writes; the picture language is
// read into small units (digit positions and literal characters) and filled from the digits
// printf gives. Runs inside the evaluation guard, so it uses only plain C data and buffers
// that grow once and are kept.
#include "io/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <langinfo.h>

#include "model/alloc.h"

const char *const engineering_suffixes[13] = {"-18", "-15", "-12", "-09", "-06", "-03", "+00",
                                              "+03", "+06", "+09", "+12", "+15", "+18"};

namespace {

// A work buffer that grows to the needed length plus some slack and is never shrunk.
struct work_buffer {
    char *text;
    size_t size;
};

work_buffer digit_text;    // printf's fixed-point text of the value or mantissa
work_buffer picture_units; // the picture read into units: kind byte, character byte
work_buffer integer_text;  // the integer text, built from its right end
work_buffer result_text;   // integer, fraction and exponent texts joined

char *reserve(work_buffer &b, size_t needed) {
    if (b.size < needed) {
        b.size = needed + 39;
        b.text = static_cast<char *>(velaxrealloc(b.text, b.size));
    }
    return b.text;
}

// Unit kinds of a read picture.
const char DIGIT_UNIT = 'd';
const char LITERAL_UNIT = 'l';

// Reads picture[begin, end) into units starting at unit index first; a comma is dropped,
// a backslash makes the next character literal and is itself dropped. Returns the number of
// units read.
int read_units(const char *picture, int begin, int end, int first) {
    char *units = reserve(picture_units, 2 * static_cast<size_t>(first + end - begin + 1));
    int n = first;
    for (int i = begin; i < end; i++) {
        char ch = picture[i];
        if (ch == '\\') {
            if (++i >= end) break;
            units[2 * n] = LITERAL_UNIT;
            units[2 * n + 1] = picture[i];
        } else if (ch == ',') {
            continue;
        } else {
            units[2 * n] = (ch == '#' || ch == '0') ? DIGIT_UNIT : LITERAL_UNIT;
            units[2 * n + 1] = ch;
        }
        n++;
    }
    return n - first;
}

// Places digits[0, count) into the units [first, first + n) from the right, as the integer
// part of a number is shown: the leftmost digit position takes every digit left over, a 0
// position shows 0 once the digits have run out, and with grouping a comma goes before every
// third digit placed when another real digit follows. Returns a pointer to the text, which
// ends at the end of integer_text's used area and is null-terminated.
const char *place_digits(int first, int n, const char *digits, int count, bool grouping,
                         bool negative) {
    const char *units = picture_units.text;
    size_t room = static_cast<size_t>(n) + 2 * static_cast<size_t>(count) + 4;
    char *buf = reserve(integer_text, room);
    char *at = buf + room - 1;
    *at = '\0';
    int leftmost = -1;
    for (int k = 0; k < n && leftmost < 0; k++)
        if (units[2 * (first + k)] == DIGIT_UNIT) leftmost = k;
    int left = count; // digits still to place are digits[0, left)
    int placed = 0;
    auto put_real_digit = [&](char d) {
        if (grouping && placed > 0 && placed % 3 == 0) *--at = ',';
        *--at = d;
        placed++;
    };
    for (int k = n - 1; k >= 0; k--) {
        char kind = units[2 * (first + k)], ch = units[2 * (first + k) + 1];
        if (kind == LITERAL_UNIT) {
            *--at = ch;
        } else if (left > 0) {
            if (k == leftmost)
                while (left > 0)
                    put_real_digit(digits[--left]);
            else
                put_real_digit(digits[--left]);
        } else if (ch == '0') {
            *--at = '0';
            placed++;
        }
    }
    if (negative && leftmost >= 0) *--at = '-';
    return at;
}

// Splits the picture at its first unescaped ';' into the section for values not below zero
// and the one for values below zero. Returns the index of the ';' or -1.
int find_section_split(const char *picture, int length) {
    for (int i = 0; i < length; i++) {
        if (picture[i] == '\\')
            i++;
        else if (picture[i] == ';')
            return i;
    }
    return -1;
}

} // namespace

bool format_picture(const char *picture, double value, char *out, int size) {
    if (picture == nullptr) return true;
    int length = static_cast<int>(strlen(picture));
    int begin = 0, end = length;
    int split = find_section_split(picture, length);
    if (split >= 0) {
        if (value < 0) {
            value = -value;
            begin = split + 1;
        } else {
            end = split;
        }
    }

    // Grouping, percent scaling, the point and the exponent, read in one pass.
    bool grouping = false;
    int point = -1, exponent = -1;
    for (int i = begin; i < end; i++) {
        char ch = picture[i];
        if (ch == '\\') {
            i++;
        } else if (exponent >= 0) {
            if (ch == ',') grouping = true;
            if (ch == '%') value *= 100;
        } else if (ch == ',') {
            grouping = true;
        } else if (ch == '%') {
            value *= 100;
        } else if (ch == '.' && point < 0) {
            point = i;
        } else if ((ch == 'e' || ch == 'E') && i + 1 < end &&
                   (picture[i + 1] == '+' || picture[i + 1] == '-')) {
            exponent = i;
        }
    }
    bool negative = value < 0;
    if (negative) value = -value;
    if (value == 0) value = 0; // no "-0" from a negative zero

    int power = 0;
    if (exponent >= 0 && value != 0 && std::isfinite(value)) {
        while (value >= 10) {
            value /= 10;
            power++;
        }
        while (value < 1) {
            value *= 10;
            power--;
        }
    }

    int integer_end = point >= 0 ? point : (exponent >= 0 ? exponent : end);
    int fraction_begin = point >= 0 ? point + 1 : integer_end;
    int fraction_end = point >= 0 ? (exponent >= 0 ? exponent : end) : fraction_begin;

    int n_integer = read_units(picture, begin, integer_end, 0);
    int n_fraction = read_units(picture, fraction_begin, fraction_end, n_integer);
    int exponent_first = n_integer + n_fraction;
    int n_exponent = exponent >= 0 ? read_units(picture, exponent + 2, end, exponent_first) : 0;
    const char *units = picture_units.text;

    // Digit positions of the fraction, and the # positions after its last 0 position.
    int digits_after_point = 0, optional = 0;
    for (int k = n_integer; k < exponent_first; k++) {
        if (units[2 * k] != DIGIT_UNIT) continue;
        digits_after_point++;
        optional = units[2 * k + 1] == '#' ? optional + 1 : 0;
    }

    char *digits = reserve(digit_text, 64);
    int needed = snprintf(digits, digit_text.size, "%.*f", digits_after_point, value);
    if (needed < 0) return false;
    if (static_cast<size_t>(needed) >= digit_text.size) {
        digits = reserve(digit_text, static_cast<size_t>(needed) + 1);
        snprintf(digits, digit_text.size, "%.*f", digits_after_point, value);
    }
    char *dot = strchr(digits, '.');
    int n_int_digits = dot != nullptr ? static_cast<int>(dot - digits) : needed;
    const char *fraction_digits = dot != nullptr ? dot + 1 : "";
    int n_fraction_digits = static_cast<int>(strlen(fraction_digits));
    while (n_int_digits > 0 && digits[0] == '0') {
        digits++;
        n_int_digits--;
    }
    while (optional > 0 && n_fraction_digits > 0 && fraction_digits[n_fraction_digits - 1] == '0') {
        n_fraction_digits--;
        optional--;
    }

    const char *integer = place_digits(0, n_integer, digits, n_int_digits, grouping, negative);
    size_t integer_length = strlen(integer);

    size_t room = integer_length + static_cast<size_t>(n_fraction) +
                  static_cast<size_t>(n_fraction_digits) + static_cast<size_t>(n_exponent) + 16 +
                  2 * 12;
    char *result = reserve(result_text, room);
    memcpy(result, integer, integer_length);
    size_t at = integer_length;
    if (dot == nullptr && digits_after_point > 0) {
        // Infinities and not-a-number print no point: keep only the picture's literal text.
        for (int k = n_integer; k < exponent_first; k++)
            if (units[2 * k] == LITERAL_UNIT) result[at++] = units[2 * k + 1];
    } else if (dot != nullptr) {
        result[at++] = '.';
        int used = 0;
        for (int k = n_integer; k < exponent_first; k++) {
            char kind = units[2 * k], ch = units[2 * k + 1];
            if (kind == LITERAL_UNIT)
                result[at++] = ch;
            else if (used < n_fraction_digits)
                result[at++] = fraction_digits[used++];
            else if (ch == '0')
                result[at++] = '0';
        }
    }
    if (exponent >= 0) {
        result[at++] = picture[exponent];
        if (picture[exponent + 1] == '+')
            result[at++] = power < 0 ? '-' : '+';
        else if (power < 0)
            result[at++] = '-';
        char power_digits[16];
        int n_power = snprintf(power_digits, sizeof power_digits, "%d", power < 0 ? -power : power);
        const char *shown =
            place_digits(exponent_first, n_exponent, power_digits, n_power, false, false);
        size_t shown_length = strlen(shown);
        memcpy(result + at, shown, shown_length);
        at += shown_length;
    }
    result[at] = '\0';

    if (size <= 0 || at >= static_cast<size_t>(size)) return false;
    memcpy(out, result, at + 1);
    return true;
}

namespace {

// The fixed kind, as printf's "%*.*f" writes it, cut to the area as snprintf cuts. The digits
// come from the library's exact conversion to a number of places, which rounds as printf does
// at several times its speed; printf itself writes the text when the locale's decimal point is
// not ".", the width asks for flush-left text or the precision is more than the digit area
// holds.
void format_fixed(int width, int precision, double value, char *out, int size) {
    const char *point = nl_langinfo(RADIXCHAR);
    char digits[400]; // 309 integer digits, a sign, a point and the largest precision taken
    std::to_chars_result made{};
    bool fast =
        width >= 0 && precision >= 0 && precision <= 64 && point[0] == '.' && point[1] == '\0';
    if (fast)
        made = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                             precision);
    if (!fast || made.ec != std::errc()) {
        snprintf(out, size, "%*.*f", width, precision, value);
        return;
    }
    size_t length = static_cast<size_t>(made.ptr - digits);
    size_t blanks = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
    size_t room = static_cast<size_t>(size) - 1;
    size_t shown_blanks = blanks < room ? blanks : room;
    memset(out, ' ', shown_blanks);
    size_t shown_digits = length < room - shown_blanks ? length : room - shown_blanks;
    memcpy(out + shown_blanks, digits, shown_digits);
    out[shown_blanks + shown_digits] = '\0';
}

// Engineering notation: a mantissa of 1 to below 1000 and an exponent that is a multiple of 3.
void format_engineering(int width, int precision, double value, char *out, int size) {
    double magnitude = fabs(value);
    if (value == 0) {
        snprintf(out, size, "%*.*f ", width > 1 ? width - 1 : 0, precision, value);
        return;
    }
    if (magnitude >= 1e-18 && magnitude < 1e21) {
        int band = 0;
        while (band < 12 && magnitude >= pow(10.0, 3 * band - 15))
            band++;
        double mantissa = value / pow(10.0, 3 * band - 18);
        snprintf(out, size, "%*.*fe%s", width > 4 ? width - 4 : 0, precision, mantissa,
                 engineering_suffixes[band]);
        return;
    }
    snprintf(out, size, "%*.*E", width, precision, value);
}

// The day, month and two-digit year of a time in seconds, as the C library's ctime text shows
// them ("dd Mmm yy"), padded with blanks to the column width. A time the C library cannot
// convert gives an empty text.
void format_date(int width, double value, char *out, int size) {
    static const char *const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    out[0] = '\0';
    // Beyond this the broken-down year no longer fits the C library's int.
    if (!(fabs(value) < 6.7e16)) return;
    time_t seconds = static_cast<time_t>(trunc(value));
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) return;
    int year = local.tm_year + 1900;
    year %= 100;
    if (year < 0) year = -year;
    char date[32];
    snprintf(date, sizeof date, "%2d %s %02d", local.tm_mday, months[local.tm_mon % 12], year);
    snprintf(out, size, "%-*s", width, date);
}

} // namespace

bool format_column_value(int kind, int width, int precision, double value, char *out, int size) {
    if (size < width || size <= 0) return false;
    switch (kind) {
    case FIXED_FORMAT: format_fixed(width, precision, value, out, size); break;
    case SCIENTIFIC_FORMAT: snprintf(out, size, "%*.*E", width, precision, value); break;
    case ENGINEERING_FORMAT: format_engineering(width, precision, value, out, size); break;
    case DATE_FORMAT: format_date(width, value, out, size); break;
    default:
        // A kind no command sets (a hand-edited file) shows nothing.
        out[0] = '\0';
        break;
    }
    return true;
}
