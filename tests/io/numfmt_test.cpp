// Number formatting: the picture language case by case, the column kinds, and the limits
// (areas too small, values without digits, pictures of any length).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/numfmt.h"

namespace {

// One row of the picture table: the picture, the value given to format_picture and the exact text
// it must write.
struct picture_case {
    const char *picture;
    double value;
    const char *text;
};

std::string picture_text(const char *picture, double value) {
    // The buffer starts as "untouched", so a call that reports success without writing shows up as
    // that word in the mismatch; a failed call is reported with its picture and value, and the
    // comparison still runs.
    char out[1024] = "untouched";
    EXPECT_TRUE(format_picture(picture, value, out, sizeof out)) << picture << " " << value;
    return out;
}

std::string column_text(int kind, int width, int precision, double value) {
    // The 1024-byte area is larger than any width used with it below, so no case fails for lack of
    // room.
    char out[1024] = "untouched";
    EXPECT_TRUE(format_column_value(kind, width, precision, value, out, sizeof out));
    return out;
}

TEST(Picture, Cases) {
    // Worked cases: "0,000" asks for at least four digits, yet 5 shows as "0005" with no comma,
    // which appears only at 12345; "0" rounds 2.5 to 2 and 3.5 to 4, ties going to the even digit;
    // "0%%" scales by 100 twice; "0.0e+00" rounds 9.99 to "10.0" without moving the exponent; in
    // "0;0;x" the second section's ";x" is literal text.
    const picture_case cases[] = {
        // grouping, and the integer part is never cut
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,##0.00", 1234567, "1,234,567.00"},
        {"#,##0", 999, "999"},
        {"#,##0", 1000, "1,000"},
        {"0,000", 5, "0005"},
        {"0,000", 12345, "12,345"},
        {"#", 1234567, "1234567"},
        {"###,", 1234567, "1,234,567"},
        // the minus goes before a literal prefix; the second section has no minus
        {"$#,##0.00", -1234.5, "-$1,234.50"},
        {"#,##0.00;(#,##0.00)", -1234.5, "(1,234.50)"},
        {"#,##0.00;(#,##0.00)", 1234.5, "1,234.50"},
        {"0;-", -3, "-"},
        {"0;0;x", -3, "3;x"},
        // optional fraction digits
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.25, "1.25"},
        {"0.0#", 1.05, "1.05"},
        {"0.0#", 2, "2.0"},
        {"0.##", 1.05, "1.05"},
        {"0.##", 1.5, "1.5"},
        {"0.##", 2, "2."},
        {"0.#0#", 1.5, "1.50"},
        {"#.##", 0.5, ".5"},
        {"#.##", 0.25, ".25"},
        {"#", 0, ""},
        {"0", 0, "0"},
        {"0.00", 2.345, "2.35"},
        {"0", 2.5, "2"},
        {"0", 3.5, "4"},
        // percent, escapes and literals
        {"0%", 0.25, "25%"},
        {"0.0\\%", 0.26, "0.3%"},
        {"0%%", 0.25, "2500%%"},
        {"\\#0", 7, "#7"},
        {"\\0\\,0", 7, "0,7"},
        {"00-000", 12345, "12-345"},
        {"00-000", 5, "00-005"},
        {"(000) 000-0000", 5551234567.0, "(555) 123-4567"},
        {"0.0 kg", 2.25, "2.2 kg"},
        {"0.0.0", 1.25, "1.2.5"},
        {"0.", 2.7, "3"},
        {"abc", 42, "abc"},
        {"-0", -5, "--5"},
        {"", 12, ""},
        // no integer digit position: the integer digits and the sign are dropped
        {".00", 12.5, ".50"},
        {".00", -12.5, ".50"},
        // exponents
        {"0.00e+00", 12345, "1.23e+04"},
        {"0.00e+00", 0.00012345, "1.23e-04"},
        {"0.00e+00", 0, "0.00e+00"},
        {"0.00e-00", 12345, "1.23e04"},
        {"0.00e-00", 0.00012345, "1.23e-04"},
        {"0.00E+00", -12345, "-1.23E+04"},
        {"0.00e+0", 1e123, "1.00e+123"},
        {"0.0e+00", 9.99, "10.0e+00"},
        {"0e+#", 5, "5e+0"},
        {"##0.0e+00", 12345, "1.2e+04"},
        {"0.0\\e+0", 2, "2.0e+0"},
        {"0.0e", 2, "2.0e"},
        {"0.0e+00", -0.5, "-5.0e-01"},
        // a negative zero shows no sign
        {"0.00", -0.0, "0.00"},
    };
    for (const picture_case &c : cases)
        EXPECT_EQ(picture_text(c.picture, c.value), c.text)
            << "picture \"" << c.picture << "\" value " << c.value;
}

TEST(Picture, AbsentPictureWritesNothing) {
    char out[16] = "kept";
    // A null picture reports success and leaves the area as it was.
    EXPECT_TRUE(format_picture(nullptr, 1.5, out, sizeof out));
    EXPECT_STREQ(out, "kept");
}

TEST(Picture, TextMustBeShorterThanTheArea) {
    char out[8] = "kept";
    // The area size counts the terminating NUL, so 5 characters fit in 6 bytes and 6 characters do
    // not; on failure the area keeps its old text, and a size of 0 fails too.
    EXPECT_TRUE(format_picture("0.000", 1.5, out, 6)); // "1.500" is 5 long
    EXPECT_STREQ(out, "1.500");
    strcpy(out, "kept");
    EXPECT_FALSE(format_picture("0.000", 12.5, out, 6)); // "12.500" needs 7
    EXPECT_STREQ(out, "kept");
    EXPECT_FALSE(format_picture("0", 1, out, 0));
    EXPECT_STREQ(out, "kept");
}

TEST(Picture, HugePicturesAndValuesNeverOverrun) {
    // Far more digit positions than any area holds: no text, no overrun.
    std::string many = "0." + std::string(5000, '0');
    char out[1024] = "kept";
    // 5000 fraction digits cannot fit in 1024 bytes, so the call fails and writes nothing.
    EXPECT_FALSE(format_picture(many.c_str(), 1.0 / 3, out, sizeof out));
    EXPECT_STREQ(out, "kept");
    // The buffers grow for it and still serve small pictures afterwards.
    EXPECT_EQ(picture_text("0.0", 1.25), "1.2");

    std::string grouped = "#,##0";
    EXPECT_TRUE(format_picture(grouped.c_str(), 1e300, out, sizeof out));
    // 1e300 has 301 integer digits, grouped in threes from the right: (301 - 1) / 3 = 100 commas,
    // 401 characters in all.
    EXPECT_EQ(strlen(out), 301u + 100u); // 301 digits and 100 commas
    // 1e308 needs 309 digits plus ".00", 312 characters, more than an area of 300 holds.
    EXPECT_FALSE(format_picture("0.00", 1e308, out, 300));

    std::string long_literal(3000, 'x');
    EXPECT_FALSE(format_picture(long_literal.c_str(), 1, out, sizeof out));
    // 1022 literal characters plus one digit make 1023 characters, the most a 1024-byte area holds
    // with its NUL.
    long_literal.resize(1023 - 1);
    EXPECT_TRUE(format_picture((long_literal + "0").c_str(), 7, out, sizeof out));
    EXPECT_EQ(strlen(out), 1023u);
}

TEST(Picture, NotANumberAndInfinitiesEnd) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A value without digits writes "inf" or "nan" in place of the digit run, and the picture's
    // literal parts follow: the exponent suffix keeps "e+00", 1e308 scaled by 100 for '%'
    // overflows to inf, and the negative section still wraps -inf in parentheses.
    EXPECT_EQ(picture_text("#,##0.00", inf), "inf");
    EXPECT_EQ(picture_text("#,##0.00", -inf), "-inf");
    EXPECT_EQ(picture_text("0.00e+00", inf), "infe+00");
    EXPECT_EQ(picture_text("0.00e+00", -inf), "-infe+00");
    EXPECT_EQ(picture_text("0.00e+00", nan), "nane+00");
    EXPECT_EQ(picture_text("0%", 1e308), "inf%");
    EXPECT_EQ(picture_text("0.00;(0.00)", -inf), "(inf)");
    EXPECT_EQ(picture_text("0.0 kg", nan), "nan kg");
    // The smallest values still scale to a mantissa.
    EXPECT_EQ(picture_text("0.0e+0", 5e-324), "4.9e-324");
}

TEST(ColumnFormat, Kinds) {
    // Kind 0 is fixed like printf and 1 is scientific with 'E'. Kind 2 moves the exponent to a
    // multiple of three with 'e' (12345 gives 12.35e+03), but 5e25 and 1e-19 get 'E' and an
    // unshifted exponent. Kind 3 is a date from seconds since the epoch, with a trailing blank
    // when the width allows. Kinds outside 0 to 3 give empty text yet report success.
    struct column_case {
        int kind, width, precision;
        double value;
        const char *text;
    } cases[] = {
        {0, 10, 2, 3.14159, "      3.14"},
        {0, 10, 0, 2.5, "         2"},
        {0, 4, 2, 12345.678, "12345.68"}, // longer than the width: the caller shows stars
        {0, 10, 2, -1, "     -1.00"},
        {1, 10, 2, 3.14159, "  3.14E+00"},
        {1, 12, 3, -0.00123, "  -1.230E-03"},
        {2, 10, 2, 12345, " 12.35e+03"},
        {2, 10, 2, 0.00012, "120.00e-06"},
        {2, 10, 2, 0, "     0.00 "},
        {2, 10, 2, 5e25, "  5.00E+25"},
        {2, 10, 2, 1e-19, "  1.00E-19"},
        {2, 10, 2, 1e-18, "  1.00e-18"},
        {2, 10, 2, 999e18, "999.00e+18"},
        {2, 10, 2, -1500, " -1.50e+03"},
        {2, 10, 2, 1, "  1.00e+00"},
        {2, 10, 2, 999.99, "999.99e+00"},
        {2, 10, 2, 1000, "  1.00e+03"},
        {2, 3, 1, 1000, "1.0e+03"},
        {3, 10, 2, 0, " 1 Jan 70 "},
        {3, 9, 2, 0, " 1 Jan 70"},
        {3, 5, 2, 0, " 1 Jan 70"}, // narrower than the date: the caller shows stars
        {3, 10, 2, 1e9 + 0.9, " 9 Sep 01 "},
        {3, 10, 2, -0.9, " 1 Jan 70 "}, // truncated toward zero
        {3, 10, 2, -1, "31 Dec 69 "},
        {3, 10, 2, 951782400, "29 Feb 00 "},
        {3, 10, 2, 253402300800.0, " 1 Jan 00 "}, // the year 10000
        // a kind no command sets gives no text
        {4, 10, 2, 1.5, ""},
        {-1, 10, 2, 1.5, ""},
    };
    // Dates follow the local zone, so the table is checked in UTC: 951782400 seconds is 29 Feb
    // 2000, and the year 10000 shows as "00".
    setenv("TZ", "UTC", 1);
    tzset();
    for (const column_case &c : cases)
        EXPECT_EQ(column_text(c.kind, c.width, c.precision, c.value), c.text)
            << "kind " << c.kind << " width " << c.width << " value " << c.value;
}

// The fixed kind writes exactly what printf writes, cut as snprintf cuts: ties of the binary
// value, signed zeros, the largest and smallest magnitudes, infinities, widths narrower than
// the text and areas smaller than it.
TEST(ColumnFormat, FixedIsPrintfByteForByte) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {0,      -0.0,   0.125,   0.375,   2.5,
                                  -2.5,   0.005,  1.005,   2.675,   1e15,
                                  9.995,  -9.995, 1e22,    1.7e308, -1e300,
                                  5e-324, 1e-7,   2.78125, 99.995,  1e16 + 1,
                                  inf,    -inf,   nan,     -nan,    123456789.987654321,
                                  0.5,    1.5};
    // The fixed seed keeps the 500 random bit patterns, arbitrary doubles of every magnitude, the
    // same on each run; the second value of each pair lies on a 1/1024 grid from -977 to about
    // 976, so it is exact in binary and halfway cases at low precision are real ties.
    std::mt19937_64 bits(7);
    for (int i = 0; i < 500; i++) {
        uint64_t b = bits();
        double v;
        memcpy(&v, &b, sizeof v);
        values.push_back(v);
        values.push_back(static_cast<double>(b % 2000001) / 1024 - 977);
    }
    for (double v : values)
        for (int precision : {0, 1, 2, 3, 6, 15, 17, 30, 64, 70})
            for (int width : {0, 1, 10, 40}) {
                char expected[1024], out[1024];
                snprintf(expected, sizeof expected, "%*.*f", width, precision, v);
                ASSERT_TRUE(format_column_value(0, width, precision, v, out, sizeof out));
                ASSERT_STREQ(out, expected) << v << " " << width << " " << precision;
                // Sizes 12 and 41 cut long texts the way snprintf does, keeping size - 1
                // characters; sizes below the width are skipped because such an area makes the
                // call fail, as a later test checks.
                for (int size : {12, 41}) {
                    if (size < width) continue;
                    snprintf(expected, static_cast<size_t>(size), "%*.*f", width, precision, v);
                    ASSERT_TRUE(format_column_value(0, width, precision, v, out, size));
                    ASSERT_STREQ(out, expected) << v << " " << width << " cut to " << size;
                }
            }
}

TEST(ColumnFormat, DateFollowsTheLocalZone) {
    // EST5 is five hours west of UTC, so second 0 falls on 31 Dec 1969 local time; UTC is restored
    // for the tests that follow.
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_EQ(column_text(3, 10, 2, 0), "31 Dec 69 ");
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(ColumnFormat, AreaSmallerThanTheWidthWritesNothing) {
    char out[8] = "kept";
    // An area of 8 bytes cannot hold a width of 10, so nothing is written; 1e300 at width 4 needs
    // far more than 8 bytes and comes back cut to 7 characters and its NUL.
    EXPECT_FALSE(format_column_value(0, 10, 2, 1.0, out, 8));
    EXPECT_STREQ(out, "kept");
    // A text longer than the area is cut, never overrun.
    EXPECT_TRUE(format_column_value(0, 4, 2, 1e300, out, 8));
    EXPECT_EQ(strlen(out), 7u);
}

TEST(ColumnFormat, OddValuesEnd) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fixed kind gives printf's lower-case "inf", kind 2 gives upper-case forms, and the date
    // kind gives empty text for NaN and for 1e300.
    EXPECT_EQ(column_text(0, 10, 2, inf), "       inf");
    EXPECT_EQ(column_text(2, 10, 2, nan), "       NAN");
    EXPECT_EQ(column_text(2, 10, 2, -inf), "      -INF");
    EXPECT_EQ(column_text(3, 10, 2, nan), "");
    EXPECT_EQ(column_text(3, 10, 2, 1e300), "");
}

} // namespace
