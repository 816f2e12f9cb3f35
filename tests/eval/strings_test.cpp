// The string evaluator and the string functions, on trees built directly: concatenation,
// @substr, the case functions, @coltoa, @sval, @fmt, the conditional and illegal operands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "eval/eval.h"
#include "eval/strings.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/host.h"
#include "support/sheet.h"
#include "support/trees.h"

namespace {

// Evaluates and releases the tree; "<none>" stands for no string.
std::string text_of(expr_node *e) {
    char *s = eval_string(e);
    free_expression(e);
    return taken_text(s);
}

// The same for a string function applied to an owned copy of the text (null for none).
template <typename F> std::string applied(F f, const char *text) {
    return taken_text(f(text != nullptr ? velaxstrdup(text) : nullptr));
}

class StringsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_sheet();
        eval_error = NO_ERROR;
        illegal_expression = false;
    }
};

TEST_F(StringsTest, ConcatenationCountsAMissingSideAsEmpty) {
    EXPECT_EQ(text_of(op(OP_CONCAT, text("abc"), text("def"))), "abcdef");
    EXPECT_EQ(text_of(op(OP_CONCAT, ref("A0"), text("x"))), "x");
    EXPECT_EQ(text_of(op(OP_CONCAT, ref("A0"), ref("B0"))), "<none>");
    store_label("C1", "left");
    EXPECT_EQ(text_of(op(OP_CONCAT, op(OP_CONCAT, ref("C1"), text("-")), fn(OP_FIXED, ref("C1")))),
              "left-left");
    EXPECT_FALSE(illegal_expression);
    EXPECT_EQ(eval_error, 0);
}

TEST_F(StringsTest, CellInErrorPassesItsLabelWithoutInvalid) {
    store_label("A0", "kept");
    cell_named("A0")->error_kind = ERROR;
    EXPECT_EQ(text_of(ref("A0")), "kept");
    EXPECT_EQ(eval_error, 0);
}

TEST_F(StringsTest, NumberWhereTextIsWantedIsIllegal) {
    eval_error = INVALID; // must survive: the string side does not touch the error state
    EXPECT_EQ(text_of(op(OP_CONCAT, num(1), text("x"))), "x");
    EXPECT_STREQ(last_message(), "Illegal string expression");
    EXPECT_TRUE(illegal_expression);
    EXPECT_EQ(eval_error, INVALID);

    illegal_expression = false;
    EXPECT_EQ(text_of(op(OP_ADD, text("a"), text("b"))), "<none>");
    EXPECT_TRUE(illegal_expression);
    EXPECT_EQ(text_of(nullptr), "<none>");
    EXPECT_EQ(text_of(new_string_node(nullptr)), "<none>");
}

TEST_F(StringsTest, SubstringPositions) {
    struct {
        const char *text;
        double first, last;
        const char *want;
    } cases[] = {
        {"Nice jacket", 4, 7, "e ja"}, {"abc", 2, 99, "bc"},   {"abc", 2, 0, "bc"},
        {"abc", 2, -5, "bc"},          {"abc", 0, 2, ""},      {"abc", 3, 2, ""},
        {"abc", 1.9, 2.9, "ab"},       {"abc", 3, 3, "c"},     {"", 1, 1, ""},
        {"abc", 1e300, 1e300, ""},     {"abc", -1e300, 2, ""}, {"abc", 1, 1e300, "abc"},
        {"abc", NAN, 2, ""},           {"abc", 1, NAN, "abc"}, {"abc", INFINITY, -INFINITY, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.first) + " " +
                     std::to_string(c.last));
        EXPECT_EQ(text_of(op(OP_SUBSTR, text(c.text), op(OP_PAIR, num(c.first), num(c.last)))),
                  c.want);
    }
    EXPECT_EQ(text_of(op(OP_SUBSTR, ref("Z9"), op(OP_PAIR, num(1), num(2)))), "<none>");
}

// Positions and lengths count characters, so a part never holds half of one; a byte that is
// not UTF-8 counts as a character of its own.
TEST_F(StringsTest, SubstringCountsCharacters) {
    struct {
        const char *text;
        double first, last;
        const char *want;
    } cases[] = {
        {"\xc3\xa9t\xc3\xa9", 2, 3, "t\xc3\xa9"},
        {"\xc3\xa9t\xc3\xa9", 1, 1, "\xc3\xa9"},
        {"\xe6\xbc\xa2\xe5\xad\x97"
         "ab",
         2, 3,
         "\xe5\xad\x97"
         "a"},
        {"\xf0\x9f\x98\x80!", 1, 99, "\xf0\x9f\x98\x80!"},
        {"\xf0\x9f\x98\x80!", 2, 2, "!"},
        {"\xf0\x9f\x98\x80!", 3, 3, ""},
        {"a\xff"
         "b",
         2, 2, "\xff"},
        {"a\xff"
         "b",
         3, 3, "b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_of(op(OP_SUBSTR, text(c.text), op(OP_PAIR, num(c.first), num(c.last)))),
                  c.want)
            << c.text << " " << c.first << " " << c.last;
}

TEST_F(StringsTest, CaseFunctions) {
    EXPECT_EQ(applied(upper_text, "a1b"), "A1B");
    EXPECT_EQ(applied(lower_text, "ABC def"), "abc def");
    EXPECT_EQ(applied(upper_text, "\xe9t\xe9"), "\xe9T\xe9"); // bytes not UTF-8 stay as they are
    EXPECT_EQ(applied(upper_text, nullptr), "<none>");
    struct {
        const char *text, *want;
    } capitals[] = {
        {"HELLO WORLD", "Hello World"},
        {"hello world", "Hello World"},
        {"hello WORLD", "Hello WORLD"},
        {"1ST PLACE", "1st Place"},
        {"1st place", "1st Place"},
        {"o'NEIL-SMITH", "O'NEIL-SMITH"},
        {"", ""},
    };
    for (const auto &c : capitals)
        EXPECT_EQ(applied(capitalise_text, c.text), c.want) << c.text;
    EXPECT_EQ(applied(capitalise_text, nullptr), "<none>");
    EXPECT_EQ(text_of(fn(OP_CAPITAL, fn(OP_LOWER, text("MIXED case")))), "Mixed Case");
}

// Letters of other scripts change case too, by the built-in pairs here (the tests run without
// the locale's tables); characters without case stay as they are.
TEST_F(StringsTest, CaseFunctionsBeyondAscii) {
    struct {
        char *(*function)(char *);
        const char *text, *want;
    } cases[] = {
        {upper_text, "caf\xc3\xa9 \xc3\xbf", "CAF\xc3\x89 \xc5\xb8"}, // é ÿ -> É Ÿ
        {lower_text, "CAF\xc3\x89 \xc5\xb8", "caf\xc3\xa9 \xc3\xbf"},
        {upper_text,
         "\xc5\x82\xc3\xb3"
         "d\xc5\xba",
         "\xc5\x81\xc3\x93"
         "D\xc5\xb9"},                                                        // łódź
        {lower_text, "\xc4\x9e\xc4\xb0", "\xc4\x9f\xc4\xb0"},                 // Ğ İ: İ stays
        {upper_text, "\xce\xb1\xce\xb2\xcf\x82", "\xce\x91\xce\x92\xce\xa3"}, // αβς
        {lower_text, "\xce\x86\xce\xa9", "\xce\xac\xcf\x89"},                 // Ά Ω
        {upper_text, "\xd0\xbc\xd0\xb8\xd1\x80 \xd1\x91", "\xd0\x9c\xd0\x98\xd0\xa0 \xd0\x81"},
        {upper_text, "\xe6\xbc\xa2\xc3\x9f!", "\xe6\xbc\xa2\xc3\x9f!"}, // 漢ß!
        {capitalise_text,
         "\xc3\x89"
         "COLE \xc3\x89T\xc3\x89",
         "\xc3\x89"
         "cole \xc3\x89t\xc3\xa9"},
        {capitalise_text,
         "\xc3\xa9"
         "cole d'\xc3\xa9T\xc3\xa9",
         "\xc3\x89"
         "cole D'\xc3\x89T\xc3\xa9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(applied(c.function, c.text), c.want) << c.text;
}

TEST_F(StringsTest, ColumnLetters) {
    struct {
        double column;
        const char *want;
    } cases[] = {{0, "A"},   {25, "Z"}, {26, "AA"}, {27, "AB"},  {701, "ZZ"},
                 {2.9, "C"}, {-1, ""},  {702, ""},  {1e300, ""}, {NAN, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(text_of(fn(OP_COLTOA, num(c.column))), c.want) << c.column;
    current_col = 2;
    EXPECT_EQ(text_of(fn(OP_COLTOA, op(OP_MYCOL, nullptr, nullptr))), "C");
}

TEST_F(StringsTest, SvalReadsTheLabelOfANamedCell) {
    store_label("B3", "there");
    cell_named("C3")->value = 5;
    cell_named("C3")->flags |= HAS_VALUE;
    EXPECT_EQ(text_of(op(OP_SVAL, text("b"), num(3.7))), "there");
    EXPECT_EQ(text_of(op(OP_SVAL, text("C"), num(3))), "");
    EXPECT_EQ(text_of(op(OP_SVAL, text("ABC"), num(3))), "");
    EXPECT_EQ(text_of(op(OP_SVAL, text("B"), num(-1))), "");
}

TEST_F(StringsTest, FormatAppliesOneNumberConversion) {
    struct {
        const char *format;
        double number;
        const char *want;
    } cases[] = {
        {"*%6.3f*", 10.5, "*10.500*"},
        {"%e", 1234.5, "1.234500e+03"},
        {"%G", 1e-10, "1E-10"},
        {"%+08.2f", 3.14159, "+0003.14"},
        {"%g%%", 50, "50%"},
        {"%% of %-6.1f|", 2, "% of 2.0   |"},
        // Anything that is not exactly one e, E, f, g or G conversion comes back as written.
        {"%s", 1, "%s"},
        {"%d items", 1, "%d items"},
        {"%n", 1, "%n"},
        {"%f and %f", 1, "%f and %f"},
        {"%*f", 1, "%*f"},
        {"%Lf", 1, "%Lf"},
        // A width or precision of any number of digits, as long as the text can fit.
        {"%0001.1f", 2, "2.0"},
        {"%.0000000002f", 2, "2.00"},
        {"%5000f", 1, "%5000f"},
        {"%.5000f", 1, "%.5000f"},
        {"%.1024f", 1, "%.1024f"},
        {"%99999999999999999999f", 1, "%99999999999999999999f"},
        {"plain", 1, "plain"},
        {"%", 1, "%"},
        {"%%", 1, "%%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_of(op(OP_FMT, text(c.format), num(c.number))), c.want) << c.format;
    EXPECT_EQ(text_of(op(OP_FMT, ref("A0"), num(1))), "<none>");
}

TEST_F(StringsTest, FormatOutputIsBoundedToItsBuffer) {
    std::string wide = text_of(op(OP_FMT, text("%.999f"), num(1e300)));
    EXPECT_EQ(wide.size(), 1023u);
    EXPECT_EQ(wide.substr(0, 4), "1000");
    std::string one = text_of(op(OP_FMT, text("%.1000f"), num(1)));
    EXPECT_EQ(one, "1." + std::string(1000, '0'));
    std::string padded = text_of(op(OP_FMT, text("[%1020.0f]"), num(7)));
    EXPECT_EQ(padded, "[" + std::string(1019, ' ') + "7]");
    std::string long_text(3000, 'x');
    EXPECT_EQ(text_of(op(OP_FMT, text(long_text.c_str()), num(1))).size(), 1023u);
}

TEST_F(StringsTest, ConditionalEvaluatesOnlyTheChosenBranch) {
    auto cond = [](double c) {
        // The branch not taken is a number: evaluating it would be an illegal string operand.
        return op(OP_COND, num(c), op(OP_ALT, text("yes"), num(2)));
    };
    EXPECT_EQ(text_of(cond(1)), "yes");
    EXPECT_EQ(text_of(cond(NAN)), "yes");
    EXPECT_FALSE(illegal_expression);
    EXPECT_EQ(text_of(op(OP_IF, num(0), op(OP_PAIR, num(2), text("no")))), "no");
    EXPECT_FALSE(illegal_expression);
}

} // namespace
