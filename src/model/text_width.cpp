// UTF-8 decoding and terminal column widths. The C library knows the widths best when the
// locale is a UTF-8 one; the table here answers when it is not, so a sheet lays out the same
// in any locale for the scripts most sheets hold.
#include "model/text_width.h"

#include <cstdlib>
#include <cwchar>

namespace {

// Set only by force_builtin_text_tables; while it is true, locale_tables_in_use answers false and
// wcwidth is never asked.
bool builtin_forced = false;

// Both bounds are inclusive. Each table below must stay sorted ascending and free of overlaps,
// because in_table finds a row by halving.
struct code_range {
    uint32_t first, last;
};

// Characters that take no column: combining marks, which sit on the character before them,
// and the joiners and selectors that only change how their neighbours look.
const code_range zero_width[] = {
    {0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x05bf, 0x05bf}, {0x05c1, 0x05c2},
    {0x05c4, 0x05c5}, {0x05c7, 0x05c7}, {0x0610, 0x061a}, {0x064b, 0x065f}, {0x0670, 0x0670},
    {0x06d6, 0x06dc}, {0x06df, 0x06e4}, {0x06e7, 0x06e8}, {0x06ea, 0x06ed}, {0x0900, 0x0902},
    {0x093a, 0x093a}, {0x093c, 0x093c}, {0x0941, 0x0948}, {0x094d, 0x094d}, {0x0951, 0x0957},
    {0x0e31, 0x0e31}, {0x0e34, 0x0e3a}, {0x0e47, 0x0e4e}, {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff},
    {0x200b, 0x200f}, {0x202a, 0x202e}, {0x2060, 0x2064}, {0x20d0, 0x20ff}, {0x302a, 0x302d},
    {0x3099, 0x309a}, {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f}, {0xfeff, 0xfeff}, {0xe0100, 0xe01ef},
};

// Characters that take two columns: East Asian wide and fullwidth forms and the common emoji.
const code_range double_width[] = {
    {0x1100, 0x115f},   {0x231a, 0x231b},   {0x2329, 0x232a},   {0x23e9, 0x23ec},
    {0x23f0, 0x23f0},   {0x23f3, 0x23f3},   {0x25fd, 0x25fe},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267f, 0x267f},   {0x2693, 0x2693},   {0x26a1, 0x26a1},
    {0x26aa, 0x26ab},   {0x26bd, 0x26be},   {0x26c4, 0x26c5},   {0x26ce, 0x26ce},
    {0x26d4, 0x26d4},   {0x26ea, 0x26ea},   {0x26f2, 0x26f3},   {0x26f5, 0x26f5},
    {0x26fa, 0x26fa},   {0x26fd, 0x26fd},   {0x2705, 0x2705},   {0x270a, 0x270b},
    {0x2728, 0x2728},   {0x274c, 0x274c},   {0x274e, 0x274e},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27b0, 0x27b0},   {0x27bf, 0x27bf},
    {0x2b1b, 0x2b1c},   {0x2b50, 0x2b50},   {0x2b55, 0x2b55},   {0x2e80, 0x3029},
    {0x302e, 0x303e},   {0x3041, 0x3098},   {0x309b, 0x33ff},   {0x3400, 0x4dbf},
    {0x4e00, 0x9fff},   {0xa000, 0xa4cf},   {0xa960, 0xa97f},   {0xac00, 0xd7a3},
    {0xf900, 0xfaff},   {0xfe10, 0xfe19},   {0xfe30, 0xfe6f},   {0xff00, 0xff60},
    {0xffe0, 0xffe6},   {0x16fe0, 0x16fe4}, {0x17000, 0x18aff}, {0x1b000, 0x1b2ff},
    {0x1f004, 0x1f004}, {0x1f0cf, 0x1f0cf}, {0x1f18e, 0x1f18e}, {0x1f191, 0x1f19a},
    {0x1f200, 0x1f202}, {0x1f210, 0x1f23b}, {0x1f240, 0x1f248}, {0x1f250, 0x1f251},
    {0x1f260, 0x1f265}, {0x1f300, 0x1f320}, {0x1f32d, 0x1f335}, {0x1f337, 0x1f37c},
    {0x1f37e, 0x1f393}, {0x1f3a0, 0x1f3ca}, {0x1f3cf, 0x1f3d3}, {0x1f3e0, 0x1f3f0},
    {0x1f3f4, 0x1f3f4}, {0x1f3f8, 0x1f43e}, {0x1f440, 0x1f440}, {0x1f442, 0x1f4fc},
    {0x1f4ff, 0x1f53d}, {0x1f54b, 0x1f54e}, {0x1f550, 0x1f567}, {0x1f57a, 0x1f57a},
    {0x1f595, 0x1f596}, {0x1f5a4, 0x1f5a4}, {0x1f5fb, 0x1f64f}, {0x1f680, 0x1f6c5},
    {0x1f6cc, 0x1f6cc}, {0x1f6d0, 0x1f6d2}, {0x1f6d5, 0x1f6d7}, {0x1f6dc, 0x1f6df},
    {0x1f6eb, 0x1f6ec}, {0x1f6f4, 0x1f6fc}, {0x1f7e0, 0x1f7eb}, {0x1f7f0, 0x1f7f0},
    {0x1f90c, 0x1f93a}, {0x1f93c, 0x1f945}, {0x1f947, 0x1f9ff}, {0x1fa70, 0x1faff},
    {0x20000, 0x2fffd}, {0x30000, 0x3fffd},
};

// Binary search over the half-open row span [low, high). For example, 0x0301 in zero_width probes
// rows 17, 8, 4, 2 and 1, each lying above it, and then finds it inside row 0.
template <size_t N> bool in_table(const code_range (&table)[N], uint32_t code) {
    size_t low = 0, high = N;
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (code < table[mid].first)
            high = mid;
        else if (code > table[mid].last)
            low = mid + 1;
        else
            return true;
    }
    return false;
}

// A UTF-8 continuation byte has the bit pattern 10xxxxxx.
bool continuation(unsigned char byte) {
    return (byte & 0xc0) == 0x80;
}

} // namespace

// The lead byte's high bits give the sequence length and its low bits start the code. least is the
// smallest code that needs that length, so overlong encodings are refused. Example: C3 A9 gives
// length 2 and code 0x03; 0x03 << 6 | 0x29 = 0xE9, which is at least 0x80, so the result is {0xE9,
// 2, true}.
text_char next_multibyte_char(const char *text, size_t available) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    unsigned char first = s[0];
    // The invalid result keeps the lead byte as its code and is one byte long, so a scan resumes
    // at the very next byte. A stray continuation byte, or a byte from 0xF8 up, ends here.
    text_char invalid{first, 1, false};
    int length;
    uint32_t code, least;
    if ((first & 0xe0) == 0xc0) {
        length = 2, code = first & 0x1f, least = 0x80;
    } else if ((first & 0xf0) == 0xe0) {
        length = 3, code = first & 0x0f, least = 0x800;
    } else if ((first & 0xf8) == 0xf0) {
        length = 4, code = first & 0x07, least = 0x10000;
    } else {
        return invalid;
    }
    // A sequence cut short by the end of the text is invalid. This test comes first, so no byte
    // past `available` is read.
    if (available < static_cast<size_t>(length)) return invalid;
    for (int i = 1; i < length; i++) {
        if (!continuation(s[i])) return invalid;
        code = code << 6 | (s[i] & 0x3f);
    }
    // Overlong forms, surrogates and code points past Unicode's end are not characters.
    if (code < least || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return invalid;
    return text_char{code, length, true};
}

// Codes below 0x300 lie under both tables' first rows, so they take one column without a search.
int fallback_code_width(uint32_t code) {
    if (code < 0x300) return 1;
    if (in_table(zero_width, code)) return 0;
    return in_table(double_width, code) ? 2 : 1;
}

// MB_CUR_MAX above 1 means the current locale uses a multibyte encoding.
bool locale_tables_in_use() {
    return !builtin_forced && MB_CUR_MAX > 1;
}

void force_builtin_text_tables(bool on) {
    builtin_forced = on;
}

// wcwidth returns a negative width for a character it cannot measure; the built-in table then
// answers. Any width above 2 is held at 2.
int multibyte_char_width(text_char c) {
    if (locale_tables_in_use()) {
        int width = wcwidth(static_cast<wchar_t>(c.code));
        if (width >= 0) return width > 2 ? 2 : width;
    }
    return fallback_code_width(c.code);
}

// Every character advances i by at least one byte, so the loop ends. It counts exactly `bytes`
// bytes and does not stop at a NUL.
int text_columns(const char *text, size_t bytes) {
    int columns = 0;
    for (size_t i = 0; i < bytes;) {
        text_char c = next_char(text + i, bytes - i);
        columns += char_width(c);
        i += static_cast<size_t>(c.bytes);
    }
    return columns;
}

int text_columns(const char *text) {
    size_t bytes = 0;
    while (text[bytes] != '\0')
        bytes++;
    return text_columns(text, bytes);
}

// The loop stops at the first character that would overflow, so a zero-width mark after the last
// fitting character is still taken. Example: for "日本" (6 bytes) and 3 columns, the first character
// fits (2), the second would make 4, so the result is 3 bytes with *used = 2.
size_t bytes_in_columns(const char *text, size_t bytes, int columns, int *used) {
    size_t i = 0;
    int taken = 0;
    while (i < bytes) {
        text_char c = next_char(text + i, bytes - i);
        int width = char_width(c);
        if (taken + width > columns) break;
        taken += width;
        i += static_cast<size_t>(c.bytes);
    }
    if (used != nullptr) *used = taken;
    return i;
}

// text must point at c's own bytes. shown{} zeroes the buffer before any branch fills it.
shown_char shown_form(const char *text, text_char c) {
    shown_char shown{};
    if (!c.valid) {
        shown.bytes[0] = '?';
        shown.length = shown.width = 1;
    } else if (c.code < 0x20 || c.code == 0x7f) {
        shown.bytes[0] = '^';
        // Flipping bit 0x40 maps 0x0D to 'M' and 0x7F to '?'.
        shown.bytes[1] = static_cast<char>(c.code ^ 0x40);
        shown.length = shown.width = 2;
    } else if (is_control_char(c)) {
        // This branch takes only C1 codes 0x80 to 0x9F, since C0 and DEL were caught above. U+FFFD
        // encodes as the three bytes EF BF BD.
        shown.length = encode_char(0xfffd, shown.bytes);
        shown.width = 1;
    } else {
        for (int i = 0; i < c.bytes; i++)
            shown.bytes[i] = text[i];
        shown.length = c.bytes;
        shown.width = char_width(c);
    }
    return shown;
}

int shown_columns(const char *text, size_t bytes) {
    int columns = 0;
    for (size_t i = 0; i < bytes;) {
        text_char c = next_char(text + i, bytes - i);
        // Only control characters change width when shown. An invalid byte's '?' takes one column,
        // the same as char_width gives it.
        columns += is_control_char(c) ? shown_form(text + i, c).width : char_width(c);
        i += static_cast<size_t>(c.bytes);
    }
    return columns;
}

int shown_columns(const char *text) {
    size_t bytes = 0;
    while (text[bytes] != '\0')
        bytes++;
    return shown_columns(text, bytes);
}

// Each character is replaced by its shown form, so none of the control bytes reach the output.
void append_terminal_text(std::string &out, const char *text, size_t bytes) {
    for (size_t i = 0; i < bytes;) {
        text_char c = next_char(text + i, bytes - i);
        shown_char shown = shown_form(text + i, c);
        out.append(shown.bytes, static_cast<size_t>(shown.length));
        i += static_cast<size_t>(c.bytes);
    }
}

// The byte count depends only on the code's size. Example: 0xFFFD is below 0x10000, giving 0xE0 |
// 0xF = EF, then 0x80 | 0x3F = BF, then 0x80 | 0x3D = BD.
int encode_char(uint32_t code, char *out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xc0 | code >> 6);
        out[1] = static_cast<char>(0x80 | (code & 0x3f));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xe0 | code >> 12);
        out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out[2] = static_cast<char>(0x80 | (code & 0x3f));
        return 3;
    }
    out[0] = static_cast<char>(0xf0 | code >> 18);
    out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3f));
    out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out[3] = static_cast<char>(0x80 | (code & 0x3f));
    return 4;
}
