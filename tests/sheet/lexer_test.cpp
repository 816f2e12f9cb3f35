// The lexer on whole lines: keyword tables, columns, numbers, strings, range hints and names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "grammar.hpp"
#include "model/alloc.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/number_scanner.h"
#include "sheet/lexer.h"
#include "sheet/parse.h"
#include "support/sheet.h"

namespace {

// EXPECT_EQ compares tokens with this operator, kind, value and text all together; the streaming
// operator below prints them when a check fails.
struct token {
    int kind;
    double value; // INTEGER, REAL and COLUMN values, a function's operator code; 0 otherwise
    std::string text;
    bool operator==(const token &o) const {
        return kind == o.kind && value == o.value && text == o.text;
    }
};

std::ostream &operator<<(std::ostream &out, const token &t) {
    return out << "{" << t.kind << ", " << t.value << ", \"" << t.text << "\"}";
}

// These function keyword kinds carry their operator code in the token's integer value, so
// tokens_of records it.
bool is_function_token(int kind) {
    switch (kind) {
    case FN_NONE:
    case FN_ONE:
    case FN_TWO:
    case FN_THREE:
    case FN_THREE_ALT:
    case FN_RANGE:
    case FN_RANGE_OR_LIST:
    case FN_VALUE_RANGE:
    case FN_VALUE_RANGE_N: return true;
    default: return false;
    }
}

// Every token of a line, up to and including the end.
std::vector<token> tokens_of(const std::string &line) {
    // At most 100 tokens are read, so a lexer that never reaches the end cannot loop forever. Any
    // negative kind is stored as -1 and stops the loop.
    lexer_state lex{line.c_str()};
    std::vector<token> out;
    for (int i = 0; i < 100; i++) {
        int kind = lexer(&lex);
        token t{kind < 0 ? -1 : kind, 0.0, ""};
        if (kind == INTEGER || kind == COLUMN || is_function_token(kind))
            t.value = token_value.ival;
        if (kind == REAL) t.value = token_value.fval;
        if (kind == STRING_LIT) {
            t.text = token_value.sval;
            // Each string is copied and then released here, so the test owns every string it
            // receives.
            velaxfree(token_value.sval);
        }
        out.push_back(t);
        if (kind < 0) break;
    }
    return out;
}

token tk(int kind, double value = 0) {
    return token{kind, value, ""};
}
const token END = tk(-1);

class LexerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_sheet();
        parse_error_shown = false;
    }
};

// Leading spaces and letter case do not matter for a command word. "A0" lexes as column 0 followed
// by the integer 0.
TEST_F(LexerTest, CommandWordOnlyFirst) {
    std::vector<token> let = {tk(S_LET), tk(COLUMN, 0),  tk(INTEGER, 0),
                              tk('='),   tk(INTEGER, 5), END};
    EXPECT_EQ(tokens_of("let A0 = 5"), let);
    EXPECT_EQ(tokens_of("   LET a0=5"), let);
    // After the first word "let" is no keyword at all.
    EXPECT_EQ(tokens_of("x let")[1].kind, UNINTELLIGIBLE);
    // fmt and tbl stand in both tables.
    EXPECT_EQ(tokens_of("fmt fmt")[0].kind, S_FMT);
    // fmt and tbl are in both tables: as the first word they are command tokens, and later fmt is
    // the two-argument function carrying OP_FMT.
    EXPECT_EQ(tokens_of("fmt fmt")[1], tk(FN_TWO, OP_FMT));
    EXPECT_EQ(tokens_of("TBL tbl")[0].kind, S_TBL);
    EXPECT_EQ(tokens_of("TBL tbl")[1].kind, K_TBL);
    // A keyword of expressions is not a command word.
    EXPECT_EQ(tokens_of("sum")[0].kind, UNINTELLIGIBLE);
}

// AB is column 27 and ZZ is 701. An underscore splits a word. Upper-case two-letter words such as
// PI and IF read as columns, while the lower-case forms are keywords. "sum" is the function
// keyword in any case.
TEST_F(LexerTest, WordsAndColumns) {
    struct {
        const char *line;
        std::vector<token> expected;
    } cases[] = {
        {"A10", {tk(COLUMN, 0), tk(INTEGER, 10), END}},
        {"AB12", {tk(COLUMN, 27), tk(INTEGER, 12), END}},
        {"zz3", {tk(COLUMN, 701), tk(INTEGER, 3), END}},
        {"ab_1", {tk(COLUMN, 27), tk('_'), tk(INTEGER, 1), END}},
        {"pi ln if pv fv",
         {tk(K_PI), tk(FN_ONE, OP_LN), tk(FN_THREE, OP_IF), tk(FN_THREE_ALT, OP_PV),
          tk(FN_THREE_ALT, OP_FV), END}},
        {"PI Pi", {tk(COLUMN, column_value("PI", 2)), tk(COLUMN, column_value("PI", 2)), END}},
        {"IF(", {tk(COLUMN, column_value("IF", 2)), tk('('), END}},
        {"x SuM sum SUM",
         {tk(COLUMN, 23), tk(FN_RANGE, OP_SUM), tk(FN_RANGE, OP_SUM), tk(FN_RANGE, OP_SUM), END}},
        {"x $B$2", {tk(COLUMN, 23), tk('$'), tk(COLUMN, 1), tk('$'), tk(INTEGER, 2), END}},
    };
    for (auto &c : cases)
        EXPECT_EQ(tokens_of(c.line), c.expected) << c.line;
}

// The digits stay part of the word, so "abc12" is one unknown word, not a column followed by a
// row. The marker in the message falls after the word.
TEST_F(LexerTest, LongWordKeepsDigitsAndUnderscores) {
    std::vector<token> t = tokens_of("x abc12");
    EXPECT_EQ(t[1].kind, UNINTELLIGIBLE);
    EXPECT_EQ(t[2].kind, -1);
    EXPECT_STREQ(last_message(), "Unintelligible word: x abc12<=");
}

// Integers up to 32767 are INTEGER tokens; anything larger, or anything with a point or an
// exponent, is REAL.
TEST_F(LexerTest, Numbers) {
    struct {
        const char *text;
        int kind;
        double value;
    } cases[] = {
        {"32767", INTEGER, 32767},
        {"0", INTEGER, 0},
        {"32768", REAL, 32768},
        {"7.", REAL, 7},
        {".5", REAL, 0.5},
        {"1e3", REAL, 1000},
        {"2E+3", REAL, 2000},
        {"1e-2", REAL, 0.01},
        {"1e2.5", REAL, 150},
        {"1e2.5e1", REAL, 15},
        // The value is the correctly rounded double of the text.
        {"0.1", REAL, 0.1},
        {"1.23", REAL, 1.23},
        {"1e23", REAL, 1e23},
        {"0.3", REAL, 0.3},
        {"123456789012345678901234567890", REAL, 123456789012345678901234567890.0},
        {"9007199254740993", REAL, 9007199254740992.0},
        {"2.2250738585072014e-308", REAL, 2.2250738585072014e-308},
        {"000000000000000000000000000000000000001.5", REAL, 1.5},
        {".000000000000000000000000000000000000001", REAL, 1e-39},
    };
    // After "=" a number is no row number: it is read as itself.
    for (auto &c : cases) {
        // "x = " puts the number at index 2, where it is not read as a row number.
        std::vector<token> t = tokens_of(std::string("x = ") + c.text);
        EXPECT_EQ(t[2], tk(c.kind, c.value)) << c.text;
        EXPECT_EQ(t[3], END) << c.text;
    }
}

// Decimals short enough are read without the scanner; every one must come out bit for bit as
// the scanner reads it, on both sides of the length where the shortcut stops.
TEST_F(LexerTest, DecimalsReadAsTheScannerReadsThem) {
    // Fixed cases near the cut-off length are followed by 3000 generated ones.
    std::vector<std::string> texts = {"0.5",
                                      "0.25",
                                      "1.",
                                      "0.000000000000001",
                                      "999999999999999.",
                                      "9999999999999999.",
                                      "0.30000000000000004",
                                      "1.2.3",
                                      "123456789012345.6",
                                      "000000000000000.5",
                                      "7.5e1"};
    unsigned seed = 12345;
    for (int i = 0; i < 3000; i++) {
        // Lengths run from 1 to 18 digits, crossing the length where the shortcut stops. The
        // linear congruential seed keeps the cases the same on every run.
        int length = 1 + i % 18;
        std::string digits;
        for (int k = 0; k < length; k++) {
            seed = seed * 1103515245u + 12345u;
            digits += static_cast<char>('0' + (seed >> 16) % 10);
        }
        digits.insert(static_cast<size_t>((seed >> 8) % (length + 1)), ".");
        // Texts with the point first are skipped.
        if (digits[0] != '.') texts.push_back(digits);
    }
    for (const std::string &text : texts) {
        double want = 0;
        const char *end = number_scanner(text.c_str(), &want);
        std::vector<token> t = tokens_of("x = " + text);
        ASSERT_EQ(t[2].kind, REAL) << text;
        // memcmp compares the bits, so even a difference in the last bit of the double, or in the
        // sign of zero, fails.
        EXPECT_EQ(memcmp(&t[2].value, &want, sizeof want), 0) << text;
        // The end token must follow only when the scanner used the whole text. "1.2.3", for
        // example, leaves characters for further tokens.
        if (*end == '\0') {
            EXPECT_EQ(t[3], END) << text;
        }
    }
}

// In the place of a row number, digits alone read as a row up to the last row of the table;
// a larger one is refused there, and elsewhere the limit of an integer stays as it was.
TEST_F(LexerTest, RowNumbersReachTheLastRow) {
    // Where a row number can stand, digits up to 1048575 give an INTEGER. After format or "=",
    // 40000 is above the integer limit of 32767 and so reads as REAL.
    struct {
        const char *line;
        int index;
        int kind;
        double value;
    } cases[] = {
        {"x 1048575", 1, INTEGER, 1048575},        {"x$700000", 2, INTEGER, 700000},
        {"$zz$40000", 3, INTEGER, 40000},          {"hide 999999", 1, INTEGER, 999999},
        {"show 40000:1000000", 1, INTEGER, 40000}, {"show 40000:1000000", 3, INTEGER, 1000000},
        {"format A 40000 2", 2, REAL, 40000},      {"let A0 = 40000", 4, REAL, 40000},
        {"let A0 = B1 + 40000", 7, REAL, 40000},
    };
    for (auto &c : cases)
        EXPECT_EQ(tokens_of(c.line)[c.index], tk(c.kind, c.value)) << c.line;
    // A row past 1048575 must give an unknown token somewhere in the line, together with the row
    // message.
    for (const char *line : {"x 1048576", "hide 2000000", "show 1:1048576"}) {
        parse_error_shown = 0;
        std::vector<token> t = tokens_of(line);
        bool refused = false;
        for (const token &k : t)
            refused = refused || k.kind == UNINTELLIGIBLE;
        EXPECT_TRUE(refused) << line;
        EXPECT_EQ(std::string(last_message()).rfind("Row numbers end at 1048575: ", 0), 0u)
            << line << " -> " << last_message();
    }
}

TEST_F(LexerTest, ExponentLetterWithoutDigitsIsConsumed) {
    // An exponent letter with no digits is still consumed, so "1e" is the number 1 and not 1
    // followed by the column E; a sign after the letter is consumed as well.
    EXPECT_EQ(tokens_of("x 1e"), (std::vector<token>{tk(COLUMN, 23), tk(REAL, 1), END}));
    EXPECT_EQ(tokens_of("x 1e+)"), (std::vector<token>{tk(COLUMN, 23), tk(REAL, 1), tk(')'), END}));
}

TEST_F(LexerTest, OverflowIsReportedAsFloatingPointFault) {
    // An overflowing exponent yields 0 with a message, and lexing goes on, so '+' is still read.
    std::vector<token> t = tokens_of("x 1e999 +");
    EXPECT_EQ(t[1], tk(REAL, 0));
    EXPECT_EQ(t[2].kind, '+');
    EXPECT_STREQ(last_message(), "Floating point exception");
    clear_message();
    // Four hundred nines also bring the message, yet the value stays finite and large.
    std::string digits(400, '9');
    t = tokens_of("x " + digits);
    EXPECT_EQ(t[1].kind, REAL);
    EXPECT_TRUE(std::isfinite(t[1].value));
    EXPECT_GT(t[1].value, 1e307);
    EXPECT_STREQ(last_message(), "Floating point exception");
}

TEST_F(LexerTest, Strings) {
    // An escaped quote does not end a string; the backslash stays in the text. An empty string
    // gives empty text. An unclosed string runs to the end of the line.
    std::vector<token> t = tokens_of("x \"a\\\"b\" \"\" \"open to the end");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[1].kind, STRING_LIT);
    EXPECT_EQ(t[1].text, "a\\\"b");
    EXPECT_EQ(t[2].text, "");
    EXPECT_EQ(t[3].text, "open to the end");
    EXPECT_EQ(t[4], END);
}

TEST_F(LexerTest, RangeHints) {
    // A bracketed hint is skipped. An unclosed one takes the rest of the line. A hint as the first
    // word is not skipped and is refused.
    EXPECT_EQ(tokens_of("lock [range] A1"), tokens_of("lock A1"));
    EXPECT_EQ(tokens_of("x [open hint A1"), (std::vector<token>{tk(COLUMN, 23), END}));
    std::vector<token> t = tokens_of("[x] let A0 = 1");
    EXPECT_EQ(t[0].kind, UNINTELLIGIBLE);
    EXPECT_STREQ(last_message(), "Unintelligible word: [x] let<= A0 = 1");
}

TEST_F(LexerTest, NamesExactCase) {
    // Names match only in their exact case: "total" is unknown here while "Total" is a cell name.
    run_line("define \"Total\" B3");
    run_line("define \"block\" A1:B2");
    std::vector<token> t = tokens_of("x Total block total sum");
    EXPECT_EQ(t[1].kind, NAMED_CELL);
    EXPECT_EQ(t[2].kind, NAMED_RANGE);
    EXPECT_EQ(t[3].kind, UNINTELLIGIBLE);
    EXPECT_EQ(t[4], tk(FN_RANGE, OP_SUM));
    // A name is looked up for the first word of a line too, even one spelled as a keyword of
    // expressions: only the command words are keywords there.
    parse_error_shown = false;
    // As the first word, a name is looked up before the expression keywords, so a name "sum" wins
    // there; after the first word, "sum" stays the function.
    EXPECT_EQ(tokens_of("Total")[0].kind, NAMED_CELL);
    run_line("define \"sum\" C4");
    EXPECT_EQ(tokens_of("sum x")[0].kind, NAMED_CELL);
    EXPECT_EQ(tokens_of("x sum")[1], tk(FN_RANGE, OP_SUM));
}

// One letter counts from A = 0. Two letters give (first + 1) × 26 + second, so BA = 2 × 26 + 0 =
// 52 and ZZ = 26 × 26 + 25 = 701.
TEST_F(LexerTest, ColumnValue) {
    struct {
        const char *text;
        int value;
    } cases[] = {{"A", 0}, {"z", 25}, {"AA", 26}, {"AZ", 51}, {"ba", 52}, {"ZZ", 701}};
    for (auto &c : cases)
        EXPECT_EQ(column_value(c.text, static_cast<int>(strlen(c.text))), c.value) << c.text;
}

TEST_F(LexerTest, NumberScanner) {
    struct {
        const char *text;
        double value;
        int used;
    } cases[] = {
        {"-1.5e1xyz", -15, 6}, {"+3", 3, 2},       {"abc", 0, 0},   {"12 34", 12, 2},
        {"1e", 1, 2},          {"-.25", -0.25, 4}, {"0.1", 0.1, 3}, {"5e-1.", 0.5, 5},
    };
    for (auto &c : cases) {
        // Starting from -99 shows whether the scanner stored a value: "abc" must set 0 and use no
        // characters.
        double v = -99;
        const char *end = number_scanner(c.text, &v);
        EXPECT_EQ(v, c.value) << c.text;
        // The returned pointer marks the end of the characters used; "12 34" stops at the space
        // after 2 characters.
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
}

} // namespace
