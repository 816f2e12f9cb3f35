// The numeric evaluator: operators, evaluation order and the error state it leaves, rounding,
// range reductions, argument lists and the lookup of a cell by letters and row.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

#include "eval/eval.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "recalc/recalc.h"
#include "support/sheet.h"
#include "support/trees.h"

namespace {

// Quiet NaN and infinity serve both as operands and as expected results; expected NaN is checked
// with isnan, since NaN never equals itself.
const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The value and the error state left behind by one evaluation.
struct outcome {
    double value;
    int error;
};

// Clears both globals first, so the outcome reflects only this tree, then frees the tree; each
// case supplies a fresh tree.
outcome evaluate(expr_node *tree) {
    eval_error = NO_ERROR;
    illegal_expression = false;
    double v = eval_numeric(tree);
    free_expression(tree);
    return {v, eval_error};
}

// The tree comes from a function, so each check builds its own tree and freeing it touches no
// other case.
struct numeric_case {
    const char *what;
    expr_node *(*tree)();
    double value; // compared as not-a-number when it is one
    int error;
};

// EXPECT_DOUBLE_EQ allows a difference of a few units in the last place; a NaN expectation is
// tested with isnan instead.
void check(const numeric_case &k) {
    outcome got = evaluate(k.tree());
    if (std::isnan(k.value))
        EXPECT_TRUE(std::isnan(got.value)) << k.what << " gave " << got.value;
    else
        EXPECT_DOUBLE_EQ(got.value, k.value) << k.what;
    EXPECT_EQ(got.error, k.error) << k.what;
}

class NumericTest : public ::testing::Test {
  protected:
    // Every numeric test starts from an empty sheet.
    void SetUp() override { fresh_sheet(); }
};

TEST_F(NumericTest, ArithmeticAndItsErrors) {
    // Division by zero gives 0 and ERROR, but a NaN divisor divides normally to NaN with no error.
    // Domain and range failures keep the library's result (NaN, ±inf) and set ERROR. Modulo takes
    // the divisor's sign: -7%3 = 2, 7%-3 = -2. Its operands truncate, so 7.9%3.9 acts as 7%3 = 1,
    // and 5%0.5 becomes 5%0 and fails. A missing operand keeps the other side, 1, with INVALID.
    const numeric_case cases[] = {
        {"1+2*3", [] { return op(OP_ADD, num(1), op(OP_MUL, num(2), num(3))); }, 7, 0},
        {"-(5-8)", [] { return fn(OP_NEG, op(OP_SUB, num(5), num(8))); }, 3, 0},
        {"1/0", [] { return op(OP_DIV, num(1), num(0)); }, 0, ERROR},
        {"0/0", [] { return op(OP_DIV, num(0), num(0)); }, 0, ERROR},
        {"1/@sqrt(-1)", [] { return op(OP_DIV, num(1), fn(OP_SQRT, num(-1))); }, nan_value, ERROR},
        {"1/nan divisor is no error", [] { return op(OP_DIV, num(1), num(nan_value)); }, nan_value,
         0},
        {"7%3", [] { return op(OP_MOD, num(7), num(3)); }, 1, 0},
        {"-7%3", [] { return op(OP_MOD, num(-7), num(3)); }, 2, 0},
        {"7%-3", [] { return op(OP_MOD, num(7), num(-3)); }, -2, 0},
        {"7.9%3.9", [] { return op(OP_MOD, num(7.9), num(3.9)); }, 1, 0},
        {"5%0.5", [] { return op(OP_MOD, num(5), num(0.5)); }, 0, ERROR},
        {"2^10", [] { return op(OP_POWER, num(2), num(10)); }, 1024, 0},
        {"@pow(0,-1)", [] { return op(OP_POW, num(0), num(-1)); }, inf, ERROR},
        {"@sqrt(-1)", [] { return fn(OP_SQRT, num(-1)); }, nan_value, ERROR},
        {"@ln(-1)", [] { return fn(OP_LN, num(-1)); }, nan_value, ERROR},
        {"@ln(0)", [] { return fn(OP_LN, num(0)); }, -inf, ERROR},
        {"@log(1000)", [] { return fn(OP_LOG, num(1000)); }, 3, 0},
        {"@abs(-2)", [] { return fn(OP_ABS, num(-2)); }, 2, 0},
        {"@exp(1000)", [] { return fn(OP_EXP, num(1000)); }, inf, ERROR},
        {"@dtr(180)", [] { return fn(OP_DTR, num(180)); }, M_PI, 0},
        {"@rtd(inf)", [] { return fn(OP_RTD, num(inf)); }, inf, 0},
        {"@atan2(1,0)", [] { return op(OP_ATAN2, num(1), num(0)); }, M_PI / 2, 0},
        {"@hypot(3,4)", [] { return op(OP_HYPOT, num(3), num(4)); }, 5, 0},
        {"missing operand", [] { return op(OP_ADD, num(1), nullptr); }, 1, INVALID},
    };
    for (const numeric_case &k : cases)
        check(k);
}

TEST_F(NumericTest, ComparisonsAndBooleans) {
    // The parser builds <=, != and >= as ~ over >, = and <, so not-a-number makes them true.
    const numeric_case cases[] = {
        {"nan<1", [] { return op(OP_LT, num(nan_value), num(1)); }, 0, 0},
        {"nan=nan", [] { return op(OP_EQ, num(nan_value), num(nan_value)); }, 0, 0},
        {"nan>1", [] { return op(OP_GT, num(nan_value), num(1)); }, 0, 0},
        {"nan<=1", [] { return fn(OP_NOT, op(OP_GT, num(nan_value), num(1))); }, 1, 0},
        {"nan!=nan", [] { return fn(OP_NOT, op(OP_EQ, num(nan_value), num(nan_value))); }, 1, 0},
        {"nan>=1", [] { return fn(OP_NOT, op(OP_LT, num(nan_value), num(1))); }, 1, 0},
        {"2<3", [] { return op(OP_LT, num(2), num(3)); }, 1, 0},
        {"0&1/0", [] { return op(OP_AND, num(0), op(OP_DIV, num(1), num(0))); }, 0, 0},
        {"1|1/0", [] { return op(OP_OR, num(1), op(OP_DIV, num(1), num(0))); }, 1, 0},
        {"nan&2", [] { return op(OP_AND, num(nan_value), num(2)); }, 1, 0},
        {"0|0", [] { return op(OP_OR, num(0), num(0)); }, 0, 0},
        {"~nan", [] { return fn(OP_NOT, num(nan_value)); }, 0, 0},
        {"@if(0,1,1/0)",
         [] { return op(OP_IF, num(0), op(OP_PAIR, num(1), op(OP_DIV, num(1), num(0)))); }, 0,
         ERROR},
        {"@if(1,7,1/0)",
         [] { return op(OP_IF, num(1), op(OP_PAIR, num(7), op(OP_DIV, num(1), num(0)))); }, 7, 0},
        {"nan?1:2", [] { return op(OP_COND, num(nan_value), op(OP_ALT, num(1), num(2))); }, 1, 0},
    };
    // & and | skip their right side when the left decides, so 1/0 there leaves no ERROR. NaN
    // counts as true in & and ?:, yet ~nan gives 0. @if evaluates only the branch it chooses:
    // @if(0,1,1/0) takes the division and reports ERROR, @if(1,7,1/0) does not.
    for (const numeric_case &k : cases)
        check(k);
}

// The error state is that of the last event in evaluation order.
TEST_F(NumericTest, LastEventWins) {
    // A0 holds 4 but is marked ERROR, so reading it sets INVALID. Each case puts it before or
    // after a division by zero to show which state survives.
    store_value("A0", 4)->error_kind = ERROR;
    const numeric_case cases[] = {
        {"A0", [] { return ref("A0"); }, 4, INVALID},
        {"A0+1/0", [] { return op(OP_ADD, ref("A0"), op(OP_DIV, num(1), num(0))); }, 4, ERROR},
        {"1/0+A0", [] { return op(OP_ADD, op(OP_DIV, num(1), num(0)), ref("A0")); }, 4, INVALID},
        // The power reads its exponent first.
        {"A0^(1/0)", [] { return op(OP_POWER, ref("A0"), op(OP_DIV, num(1), num(0))); }, 1,
         INVALID},
        {"@max(A0,1/0,5)",
         [] {
             // @max evaluates left to right: A0 sets INVALID, 1/0 then sets ERROR, and 5 leaves
             // ERROR as the final state. With the first two swapped, INVALID comes last. The value
             // is 5 either way.
             return list(OP_LMAX, {ref("A0"), op(OP_DIV, num(1), num(0)), num(5)});
         },
         5, ERROR},
        {"@max(1/0,A0,5)",
         [] {
             return list(OP_LMAX, {op(OP_DIV, num(1), num(0)), ref("A0"), num(5)});
         },
         5, INVALID},
        {"@min(3,1,2)",
         [] {
             return list(OP_LMIN, {num(3), num(1), num(2)});
         },
         1, 0},
        {"@round(A0, 1/0)", [] { return op(OP_ROUND, ref("A0"), op(OP_DIV, num(1), num(0))); }, 4,
         INVALID},
    };
    // In A0^(1/0) the exponent comes first: 1/0 gives 0 and ERROR, then A0 sets INVALID, and 4^0 =
    // 1. @round reads its place count first in the same way, so 4 rounded to 0 places stays 4 with
    // INVALID.
    for (const numeric_case &k : cases)
        check(k);
}

// The list form keeps the first of equal values and so the first of values that compare
// false with everything.
TEST_F(NumericTest, ListStartsFromTheFirstArgument) {
    outcome got = evaluate(list(OP_LMAX, {num(nan_value), num(1), num(2)}));
    EXPECT_TRUE(std::isnan(got.value));
    // For @min, a later NaN never replaces the current 1, since every comparison with it is false;
    // the 0 that follows then does.
    got = evaluate(list(OP_LMIN, {num(1), num(nan_value), num(0)}));
    EXPECT_EQ(got.value, 0);
}

// With rndinfinity = 0 halves go to the even neighbour (2.5 → 2, 0.5 → 0, -0.5 → -0); with 1 they
// go up toward +infinity (2.5 → 3, -2.5 → -2). Other values round to nearest either way. The
// global is set back to 0 after each use.
TEST_F(NumericTest, RoundingFollowsRndinfinity) {
    struct {
        double e;
        double even, up;
    } rnd_cases[] = {
        {2.5, 2, 3},     {-2.5, -2, -2}, {3.5, 4, 4},    {0.5, 0, 1},
        {-0.5, -0.0, 0}, {2.4999, 2, 2}, {-3.7, -4, -4}, {1e300, 1e300, 1e300},
    };
    for (auto &k : rnd_cases) {
        rndinfinity = 0;
        EXPECT_EQ(evaluate(fn(OP_RND, num(k.e))).value, k.even) << k.e;
        rndinfinity = 1;
        EXPECT_EQ(evaluate(fn(OP_RND, num(k.e))).value, k.up) << k.e;
    }
    rndinfinity = 0;

    struct {
        double e, n, result;
    } round_cases[] = {
        {1234.5678, 2, 1234.57}, {1234.5678, -2, 1200}, {1234.5678, 2.9, 1234.57},
        {1234.5678, -1.5, 1230}, {0.125, 2, 0.12},      {-1234.5, 0, -1234},
    };
    // The place count is truncated toward zero, so 2.9 acts as 2 and -1.5 as -1: 1234.5678 becomes
    // 1234.57 and 1230. At 2 places 0.125 is a half: 0.12 with even rounding, 0.13 with
    // rndinfinity set.
    for (auto &k : round_cases)
        EXPECT_DOUBLE_EQ(evaluate(op(OP_ROUND, num(k.e), num(k.n))).value, k.result)
            << k.e << " to " << k.n;
    rndinfinity = 1;
    EXPECT_DOUBLE_EQ(evaluate(op(OP_ROUND, num(0.125), num(2))).value, 0.13);
    rndinfinity = 0;

    // Place counts beyond the range of doubles end promptly and keep the number sensible.
    EXPECT_EQ(evaluate(op(OP_ROUND, num(1.5), num(1e12))).value, 1.5);
    EXPECT_EQ(evaluate(op(OP_ROUND, num(1e300), num(20))).value, 1e300);
    EXPECT_EQ(evaluate(op(OP_ROUND, num(1e300), num(-1e12))).value, 0);
    EXPECT_EQ(evaluate(op(OP_ROUND, num(0), num(400))).value, 0);
    // A NaN place count acts as 0 places here: 2.5 rounds to 2 under even rounding.
    EXPECT_EQ(evaluate(op(OP_ROUND, num(2.5), num(nan_value))).value, 2);
}

// A0=1, B0 label only, C0 empty, A1=2, B1=3 (INVALID), C1=-4.
class RangeTest : public NumericTest {
  protected:
    // C0 is named without being given a value, so the range holds a cell with neither number nor
    // label.
    void SetUp() override {
        NumericTest::SetUp();
        store_value("A0", 1);
        store_label("B0", "text");
        store_value("A1", 2);
        store_value("B1", 3)->error_kind = INVALID;
        store_value("C1", -4);
        cell_named("C0");
    }
};

// Only the four numbers count, including B1's 3: sum 1+2+3-4 = 2, product -24, count 4, mean 0.5,
// max 3, min -4. The deviation equals sqrt((n·Σx² - (Σx)²)/(n(n-1))) with Σx² = 1+4+9+16 = 30 and
// (Σx)² = 4. B1's INVALID mark makes every result INVALID.
TEST_F(RangeTest, ReductionsCountOnlyNumbers) {
    struct {
        int code;
        double value;
    } cases[] = {
        {OP_SUM, 2},
        {OP_PROD, -24},
        {OP_COUNT, 4},
        {OP_AVG, 0.5},
        {OP_RMAX, 3},
        {OP_RMIN, -4},
        {OP_STDDEV, std::sqrt((4 * 30.0 - 4) / 12)},
    };
    for (auto &k : cases) {
        // Any two opposite corners name the same rectangle.
        outcome a = evaluate(range(k.code, "A0", "C1"));
        outcome b = evaluate(range(k.code, "C0", "A1"));
        EXPECT_DOUBLE_EQ(a.value, k.value) << k.code;
        EXPECT_DOUBLE_EQ(b.value, k.value) << k.code;
        EXPECT_EQ(a.error, INVALID) << k.code;
    }
}

// B0:C0 holds a label and an empty cell, so nothing counts. Sum and count are 0, the product is 1,
// and mean, max, min and deviation fall back to 0 with no error. A single number has deviation 0.
TEST_F(RangeTest, EmptyAndSingleRanges) {
    struct {
        int code;
        double value;
    } empty[] = {{OP_SUM, 0},  {OP_PROD, 1}, {OP_COUNT, 0}, {OP_AVG, 0},
                 {OP_RMAX, 0}, {OP_RMIN, 0}, {OP_STDDEV, 0}};
    for (auto &k : empty) {
        outcome got = evaluate(range(k.code, "B0", "C0"));
        EXPECT_EQ(got.value, k.value) << k.code;
        EXPECT_EQ(got.error, 0) << k.code;
    }
    EXPECT_EQ(evaluate(range(OP_STDDEV, "A0", "A0")).value, 0);
    EXPECT_EQ(evaluate(range(OP_RMAX, "A0", "A0")).value, 1);
}

// Values near 1e9 that differ by 1 must give exactly 1, and three equal 0.1 values exactly 0, so
// small differences must survive the large common part without leaving a residue.
TEST_F(RangeTest, StddevOfCloseLargeValues) {
    store_value("D0", 1e9 + 1);
    store_value("D1", 1e9 + 2);
    store_value("D2", 1e9 + 3);
    EXPECT_DOUBLE_EQ(evaluate(range(OP_STDDEV, "D0", "D2")).value, 1);
    store_value("D0", 0.1);
    store_value("D1", 0.1);
    store_value("D2", 0.1);
    EXPECT_EQ(evaluate(range(OP_STDDEV, "D0", "D2")).value, 0);
}

// The deviation of a pair is |a-b|/√2: 1e308 and 0 give 7.07e307, and ±1e308 give 1.414e308, so
// intermediate sums must not overflow; subnormals keep their precision. Infinite or NaN inputs
// give NaN, still with no error.
TEST_F(RangeTest, StddevAtTheEdgesOfTheDoubles) {
    struct {
        double a, b;
        double deviation; // of the pair in E0 and E1
    } cases[] = {
        {1e308, 0, 7.0710678118654752e307},
        {-1e308, 1e308, 1.4142135623730951e308},
        {1e-310, 3e-310, 1.4142135623730951e-310},
        {1e308, 1e308, 0},
        {inf, 0, nan_value},
        {-inf, inf, nan_value},
        {nan_value, 1, nan_value},
    };
    for (auto &k : cases) {
        store_value("E0", k.a);
        store_value("E1", k.b);
        outcome got = evaluate(range(OP_STDDEV, "E0", "E1"));
        if (std::isnan(k.deviation))
            EXPECT_TRUE(std::isnan(got.value)) << k.a << " " << k.b;
        else
            EXPECT_DOUBLE_EQ(got.value, k.deviation) << k.a << " " << k.b;
        EXPECT_EQ(got.error, 0) << k.a << " " << k.b;
    }
    // A cell in error still makes the result INVALID.
    store_value("E1", nan_value)->error_kind = INVALID;
    outcome got = evaluate(range(OP_STDDEV, "E0", "E1"));
    EXPECT_TRUE(std::isnan(got.value));
    EXPECT_EQ(got.error, INVALID);
}

TEST_F(RangeTest, MaxKeepsTheFirstOfEqualValues) {
    store_value("A0", nan_value);
    // Not-a-number as the first value is never replaced, since nothing compares greater.
    EXPECT_TRUE(std::isnan(evaluate(range(OP_RMAX, "A0", "C1")).value));
    // With a number back in A0 the scan reaches the true maximum, 3 from C1.
    store_value("A0", 1);
    store_value("C1", 3);
    EXPECT_EQ(evaluate(range(OP_RMAX, "A0", "C1")).value, 3);
}

// The letters are case-insensitive and the row is truncated, so "B" with 3.7 finds B3. Each case
// compares the result with B3, and no miss may set an error. Unknown letters, empty letters, rows
// outside the sheet and NaN rows must not find it.
TEST_F(NumericTest, CellByName) {
    store_value("B3", 42);
    struct {
        const char *letters;
        double row;
        bool found;
    } cases[] = {
        {"b", 3, true},   {"B", 3.7, true},        {"ABC", 3, false},
        {"B", -1, false}, {"B", 1e9, false},       {"", 3, false},
        {"ZZ", 3, false}, {"B", nan_value, false}, {"b", -0.5, false},
    };
    for (auto &k : cases) {
        eval_error = NO_ERROR;
        cell *c = cell_by_name(velaxstrdup(k.letters), k.row);
        EXPECT_EQ(c == cell_named("B3"), k.found) << k.letters << " " << k.row;
        EXPECT_EQ(eval_error, 0) << k.letters;
    }
    eval_error = NO_ERROR;
    // Null letters are an ERROR. Finding a cell marked ERROR returns that cell but sets INVALID.
    EXPECT_EQ(cell_by_name(nullptr, 3), nullptr);
    EXPECT_EQ(eval_error, ERROR);
    cell_named("AA3")->error_kind = ERROR;
    eval_error = NO_ERROR;
    EXPECT_EQ(cell_by_name(velaxstrdup("aa"), 3), cell_named("AA3"));
    EXPECT_EQ(eval_error, INVALID);
}

TEST_F(NumericTest, NvalReadsTheNamedCell) {
    store_value("B3", 42);
    // @nval reads a cell given by column letters and a truncated row number. A name or row that
    // finds no cell gives 0 and no error.
    EXPECT_EQ(evaluate(op(OP_NVAL, text("b"), num(3))).value, 42);
    EXPECT_EQ(evaluate(op(OP_NVAL, text("B"), num(3.7))).value, 42);
    outcome far = evaluate(op(OP_NVAL, text("BBB"), num(3)));
    EXPECT_EQ(far.value, 0);
    EXPECT_EQ(far.error, 0);
    EXPECT_EQ(evaluate(op(OP_NVAL, text("B"), num(-3))).error, 0);
    EXPECT_EQ(evaluate(op(OP_NVAL, text("B"), num(table_rows + 5))).value, 0);
}

TEST_F(NumericTest, StringArguments) {
    struct {
        const char *s;
        double value;
    } ston[] = {{"12.5abc", 12.5}, {"-3", -3}, {" 7", 0}, {"abc", 0}, {"", 0}, {"1e3", 1000}};
    for (auto &k : ston)
        EXPECT_DOUBLE_EQ(evaluate(fn(OP_STON, text(k.s))).value, k.value) << k.s;
    store_label("A0", "Same");
    // @eqs compares case-sensitively; an empty cell gives no string at all, which is not the same
    // as "".
    EXPECT_EQ(evaluate(op(OP_EQS, text("Same"), ref("A0"))).value, 1);
    EXPECT_EQ(evaluate(op(OP_EQS, text("same"), ref("A0"))).value, 0);
    // An empty cell gives no string: two absent strings are equal, one is not.
    EXPECT_EQ(evaluate(op(OP_EQS, ref("C9"), ref("D9"))).value, 1);
    EXPECT_EQ(evaluate(op(OP_EQS, ref("C9"), text(""))).value, 0);
    EXPECT_EQ(evaluate(fn(OP_STON, ref("C9"))).value, 0);
}

// Texts compare as texts: labels by their characters, an empty cell as the empty text beside a
// text and as 0 beside a number. A label beside a number is no text.
TEST_F(NumericTest, TextsCompareAsTexts) {
    for (const char *line :
         {"label A0 = \"Utilities\"", "label A1 = \"Groceries\"", "let A2 = 5",
          "label A4 = \"apple\"", "label A5 = \"Apple\"", "label A6 = \"\xc3\xa9t\xc3\xa9\"",
          "let A7 = 3", "label A7 = \"three\"", "label A8 = A4#\"s\""})
        run_line(line);
    struct {
        const char *formula;
        double value;
        int error;
    } cases[] = {
        {"A0=A1", 0, NO_ERROR},
        {"A1=A1", 1, NO_ERROR},
        {"A1=\"Groceries\"", 1, NO_ERROR},
        {"A1=\"groceries\"", 0, NO_ERROR},
        {"A0!=A1", 1, NO_ERROR},
        {"A0<>A0", 0, NO_ERROR},
        {"A5<A4", 1, NO_ERROR},
        {"A4<A5", 0, NO_ERROR},
        {"A4<=A4", 1, NO_ERROR},
        {"A1>=A0", 0, NO_ERROR},
        {"A6>\"z\"", 1, NO_ERROR},
        {"A3=\"\"", 1, NO_ERROR},
        {"A3<\"a\"", 1, NO_ERROR},
        {"A3=0", 1, NO_ERROR},
        {"A3=A4", 0, NO_ERROR},
        {"A7=3", 1, NO_ERROR},
        {"A8=\"apples\"", 1, NO_ERROR},
        {"@upper(A4)=\"APPLE\"", 1, NO_ERROR},
        {"A4#\"s\"=A8", 1, NO_ERROR},
        {"@if(A2>1,A4,A2)=\"apple\"", 1, NO_ERROR},
        {"@if(A2>9,A4,A2)=5", 1, NO_ERROR},
        {"A0=5", 0, INVALID},
        {"A2=\"5\"", 0, INVALID},
        {"A7<\"x\"", 0, INVALID},
    };
    // Each formula goes into B0 and is recalculated, and no message may appear. Labels compare by
    // character, so "Apple" < "apple". The unset A3 is "" against text and 0 against a number. A7
    // holds both a number and a label and compares as 3. Text against a number that only shows at
    // recalc gives 0 and marks B0 INVALID.
    for (const auto &k : cases) {
        clear_message();
        run_line(std::string("let B0 = ") + k.formula);
        recalc_all();
        EXPECT_STREQ(last_message(), "") << k.formula;
        EXPECT_EQ(value_of("B0"), k.value) << k.formula;
        EXPECT_EQ(cell_named("B0")->error_kind, k.error) << k.formula;
    }
    // Where the formula alone puts a text against a number, the line is refused.
    for (const char *formula : {"\"x\"=1", "@upper(A4)<3", "A4#\"\">2"}) {
        clear_message();
        run_line(std::string("let B1 = ") + formula);
        EXPECT_STREQ(last_message(), "Illegal numeric expression") << formula;
        // The refused line leaves B1 without a formula.
        EXPECT_EQ(cell_named("B1")->expression, nullptr) << formula;
    }
}

// The sum of a category: a label that differs must not count as the one asked for.
TEST_F(NumericTest, ConditionOnLabelsFollowsTheirChanges) {
    // G1 and G2 take C1 and C2 when column D equals the header G0. Relabelling D1 must move G3
    // from 2 to 42 on recalc. Turning D2 into a number puts a number against text, so G2 becomes
    // INVALID.
    for (const char *line :
         {"label G0 = \"Groceries\"", "label D1 = \"Utilities\"", "let C1 = 40",
          "label D2 = \"Groceries\"", "let C2 = 2", "let G1 = @if($D1=G$0,$C1,0)",
          "let G2 = @if($D2=G$0,$C2,0)", "let G3 = G1+G2"})
        run_line(line);
    recalc_all();
    EXPECT_EQ(value_of("G3"), 2);
    run_line("label D1 = \"Groceries\"");
    recalc_all();
    EXPECT_EQ(value_of("G3"), 42);
    run_line("let D2 = 1");
    recalc_all();
    EXPECT_EQ(cell_named("G2")->error_kind, INVALID);
}

TEST_F(NumericTest, StringInANumberIsIllegal) {
    // A string node inside a numeric tree sets illegal_expression and ERROR, and the addition
    // keeps its left operand 1. String operators reached by the numeric evaluator give 0 the same
    // way, even with no operands.
    outcome got = evaluate(op(OP_ADD, num(1), text("abc")));
    EXPECT_EQ(got.value, 1);
    EXPECT_EQ(got.error, ERROR);
    EXPECT_TRUE(illegal_expression);
    EXPECT_STREQ(last_message(), "Illegal numeric expression");
    for (int code : {OP_CONCAT, OP_UPPER, OP_COLTOA, OP_SUBSTR, OP_EXT}) {
        EXPECT_EQ(evaluate(op(code, nullptr, nullptr)).value, 0);
        EXPECT_TRUE(illegal_expression) << code;
    }
}

// Lookups, finance and dates get their arguments evaluated, truncated and their ranges
// normalised here; the families themselves are tested with their own code.
TEST_F(NumericTest, ArgumentsPreparedForOtherFamilies) {
    store_value("A0", 10);
    store_value("B0", 20);
    store_value("C0", 30);
    store_value("A1", 100);
    store_value("B1", 200);
    store_value("C1", 300);
    // Ranges in any corner order are normalised, so C0:A0 becomes A0:C0 before the lookup. 25
    // matches key 20 and reads B1 = 200. The one-cell A0:A0 reads one row down and one column
    // right, also B1 = 200.
    const numeric_case cases[] = {
        {"@lookup(25, C0:A0)",
         [] { return op(OP_LOOKUP, num(25), range(OP_RANGE + OP_LOOKUP, "C0", "A0")); }, 200, 0},
        {"@lookup(10, A0:A0)",
         [] { return op(OP_LOOKUP, num(10), range(OP_RANGE + OP_LOOKUP, "A0", "A0")); }, 200, 0},
        {"@hlookup(20, C1:A0, 1.9)",
         [] {
             // The offset 1.9 truncates to 1: key 20 in B0 reads B1 = 200.
             return op(OP_HLOOKUP, op(OP_PAIR, num(20), num(1.9)),
                       range(OP_RANGE + OP_HLOOKUP, "C1", "A0"));
         },
         200, 0},
        {"@vlookup(10, A0:C0, 2)",
         [] {
             // The column A0:A0 within A0:C0 is searched, 10 matches A0, and two columns right
             // gives C0 = 30.
             return op(OP_VLOOKUP, op(OP_PAIR, num(10), num(2)),
                       range(OP_RANGE + OP_VLOOKUP, "A0", "C0"));
         },
         30, 0},
        {"@index(2.9, C0:A0)",
         [] { return op(OP_INDEX, num(2.9), range(OP_RANGE + OP_INDEX, "C0", "A0")); }, 20, 0},
        {"@pv(1000, .015, 36)",
         [] { return op(OP_PV, num(1000), op(OP_ALT, num(0.015), num(36))); }, 27660.68431085, 0},
        {"@pmt(60000, 0, 360)", [] { return op(OP_PMT, num(60000), op(OP_ALT, num(0), num(360))); },
         0, ERROR},
        {"@dts(2.9, 29.5, 1996.7)",
         [] { return op(OP_DTS, num(2.9), op(OP_PAIR, num(29.5), num(1996.7))); }, 825552000, 0},
        {"@tts(23.9, 59.9, 59.9)",
         [] { return op(OP_TTS, num(23.9), op(OP_PAIR, num(59.9), num(59.9))); }, 86399, 0},
        {"@year(0)", [] { return fn(OP_YEAR, num(0)); }, 1970, 0},
    };
    // @index truncates 2.9 to 2 and reads B0 = 20. @dts and @tts truncate each argument, giving
    // 2/29/1996 = 825552000 and 23:59:59 = 86399.
    for (const numeric_case &k : cases) {
        outcome got = evaluate(k.tree());
        EXPECT_NEAR(got.value, k.value, 1e-6) << k.what;
        EXPECT_EQ(got.error, k.error) << k.what;
    }
}

TEST_F(NumericTest, PositionAndSweepFunctions) {
    // @myrow, @mycol and @numiter report these globals as they stand at evaluation.
    current_row = 7;
    current_col = 3;
    iteration = 4;
    EXPECT_EQ(evaluate(new_node(OP_MYROW, nullptr, nullptr)).value, 7);
    EXPECT_EQ(evaluate(new_node(OP_MYCOL, nullptr, nullptr)).value, 3);
    EXPECT_EQ(evaluate(new_node(OP_NUMITER, nullptr, nullptr)).value, 4);
}

TEST_F(NumericTest, MissingTreeIsInvalid) {
    // A null tree gives 0 and INVALID, not ERROR.
    outcome got = evaluate(nullptr);
    EXPECT_EQ(got.value, 0);
    EXPECT_EQ(got.error, INVALID);
}

} // namespace
