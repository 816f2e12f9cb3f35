// UTF-8 decoding and the column widths of the built-in tables, which the test programs use
// whatever the machine's locale.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/text_width.h"

namespace {

TEST(TextWidth, DecodesOneCharacterOrOneInvalidByte) {
    struct {
        const char *text;
        uint32_t code;
        int bytes;
        bool valid;
    } cases[] = {
        {"a", 'a', 1, true},
        {"\xc3\xa9", 0xe9, 2, true},            // é
        {"\xe6\xbc\xa2", 0x6f22, 3, true},      // 漢
        {"\xf0\x9f\x98\x80", 0x1f600, 4, true}, // 😀
        {"\xc3", 0xc3, 1, false},               // cut short at the text's end
        {"\xe6\xbc"
         "a",
         0xe6, 1, false},                     // cut short by the next character
        {"\xa9", 0xa9, 1, false},             // a continuation byte alone
        {"\xc0\xaf", 0xc0, 1, false},         // overlong "/"
        {"\xed\xa0\x80", 0xed, 1, false},     // a surrogate half
        {"\xf4\x90\x80\x80", 0xf4, 1, false}, // past U+10FFFF
        {"\xff", 0xff, 1, false},
    };
    for (const auto &c : cases) {
        text_char got = next_char(c.text, strlen(c.text));
        EXPECT_EQ(got.code, c.code) << c.text;
        EXPECT_EQ(got.bytes, c.bytes) << c.text;
        EXPECT_EQ(got.valid, c.valid) << c.text;
    }
}

TEST(TextWidth, BuiltInTableGivesColumns) {
    struct {
        uint32_t code;
        int width;
    } cases[] = {
        {'A', 1},    {0xe9, 1},    {0x0301, 0},  {0x200d, 0}, {0xfe0f, 0},  {0x0416, 1},
        {0x1100, 2}, {0x3000, 2},  {0x3042, 2},  {0x6f22, 2}, {0xac00, 2},  {0xff21, 2},
        {0xff61, 1}, {0x1f600, 2}, {0x1f680, 2}, {0x2b50, 2}, {0x20000, 2}, {0x2192, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fallback_code_width(c.code), c.width) << std::hex << c.code;
}

TEST(TextWidth, CutsBetweenWholeCharactersWithTheirMarks) {
    ASSERT_FALSE(locale_tables_in_use());
    // "e" with a combining acute, 漢, "x", an invalid byte: 1 + 2 + 1 + 1 columns.
    const std::string text = "e\xcc\x81\xe6\xbc\xa2x\xff";
    EXPECT_EQ(text_columns(text.c_str()), 5);
    struct {
        int columns;
        size_t bytes;
        int used;
    } cases[] = {
        {0, 0, 0}, // nothing fits
        {1, 3, 1}, // the mark goes with its "e"
        {2, 3, 1}, // 漢 would cross the edge
        {3, 6, 3}, {4, 7, 4}, {5, 8, 5}, {9, 8, 5},
    };
    for (const auto &c : cases) {
        int used = -1;
        EXPECT_EQ(bytes_in_columns(text.data(), text.size(), c.columns, &used), c.bytes)
            << c.columns;
        EXPECT_EQ(used, c.used) << c.columns;
    }
}

TEST(TextWidth, EncodesWhatItDecodes) {
    for (uint32_t code : {0x41u, 0xe9u, 0x7ffu, 0x800u, 0x6f22u, 0xffffu, 0x1f600u, 0x10ffffu}) {
        char bytes[4];
        int n = encode_char(code, bytes);
        text_char back = next_char(bytes, static_cast<size_t>(n));
        EXPECT_TRUE(back.valid) << code;
        EXPECT_EQ(back.code, code);
        EXPECT_EQ(back.bytes, n);
    }
}

} // namespace
