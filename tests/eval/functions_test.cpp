// Lookups, positional reads, the annuity formulas and the number-or-string test, called with
// normalised ranges as the numeric evaluator passes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "eval/eval.h"
#include "eval/functions.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/host.h"
#include "recalc/recalc.h"
#include "support/sheet.h"
#include "support/trees.h"

namespace {

// Lookup of a tree that is released afterwards.
double lookup(expr_node *key, int r1, int c1, int r2, int c2, int row_offset, int col_offset) {
    // Wraps lookup_in_range, which takes a normalised range and two offsets: a row offset reads
    // the result that many rows below the matching key, a column offset that many columns to its
    // right. The key tree is freed after the call, so each case can build its key inline.
    double v = lookup_in_range(key, r1, c1, r2, c2, row_offset, col_offset);
    free_expression(key);
    return v;
}

// Wraps the C string from stindex_in_range in a std::string through taken_text.
std::string stindex(double k, int r1, int c1, int r2, int c2) {
    return taken_text(stindex_in_range(k, r1, c1, r2, c2));
}

// Each test starts from an empty sheet with no evaluation error and the illegal-expression flag
// cleared, since the functions under test report only through these globals.
class FunctionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_sheet();
        eval_error = NO_ERROR;
        illegal_expression = false;
    }
    // 10 20 30 in A0:C0 over 100 200 300 in A1:C1.
    void row_table() {
        // Keys 10, 20, 30 sit in row 0 and results 100, 200, 300 in row 1, so a row offset of 1
        // maps each key's column to its result.
        const char *keys[] = {"A0", "B0", "C0"}, *results[] = {"A1", "B1", "C1"};
        for (int i = 0; i < 3; i++) {
            store_value(keys[i], 10.0 * (i + 1));
            store_value(results[i], 100.0 * (i + 1));
        }
    }
};

TEST_F(FunctionsTest, NumericLookupAlongARow) {
    row_table();
    struct {
        double key;
        double want;
    } cases[] = {{25, 200}, {5, 0}, {30, 300}, {10, 100}, {1e300, 300}, {NAN, 0}};
    // Approximate match: the last key not greater than the search value wins, so 25 → key 20 → 200
    // and 1e300 → 300. A value below the first key, such as 5, or NaN, which compares false with
    // every key, matches nothing and gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(lookup(num(c.key), 0, 0, 0, 2, 1, 0), c.want) << c.key;
    EXPECT_EQ(lookup(num(20), 0, 0, 1, 2, 1, 0), 200); // @hlookup(20, A0:C1, 1)
    EXPECT_EQ(eval_error, 0);
}

TEST_F(FunctionsTest, NumericLookupDownAColumn) {
    for (int i = 0; i < 3; i++) {
        // Keys 10, 20, 30 go down column A and results 100, 200, 300 down column B, set directly
        // on the cells together with the HAS_VALUE flag.
        cell_at(i, 0)->value = 10.0 * (i + 1);
        cell_at(i, 0)->flags |= HAS_VALUE;
        cell_at(i, 1)->value = 100.0 * (i + 1);
        cell_at(i, 1)->flags |= HAS_VALUE;
    }
    EXPECT_EQ(lookup(num(20), 0, 0, 2, 0, 0, 1), 200); // @lookup(20, A0:A2)
    EXPECT_EQ(lookup(num(20), 0, 0, 2, 1, 0, 1), 200); // @vlookup(20, A0:B2, 1)
    store_value("F5", 1);
    EXPECT_EQ(lookup(num(25), 5, 5, 5, 5, 1, 1), 0); // a single cell: G6 is empty
    store_value("G6", 7);
    EXPECT_EQ(lookup(num(25), 5, 5, 5, 5, 1, 1), 7); // one row down, one column right
}

TEST_F(FunctionsTest, LookupSkipsGapsStopsAtAGreaterValueAndNeedsNumbersBelow) {
    store_value("A0", 10);
    store_label("B0", "gap");
    store_value("C0", 40);
    store_value("D0", 20);
    store_value("A1", 1);
    store_value("C1", 3);
    store_value("D1", 4);
    // The scan stops at the first key greater than the search value rather than looking for the
    // best key: 30 passes 10, skips the label, meets 40 and stops, so the result is A1.
    EXPECT_EQ(lookup(num(30), 0, 0, 0, 3, 1, 0), 1);  // stops at 40 though 20 follows
    EXPECT_EQ(lookup(num(100), 0, 0, 0, 3, 1, 0), 4); // the label in B0 is skipped
    store_label("C1", "no number");
    // C1 keeps its label but loses its number. Searching 45 matches C0 = 40, whose result has no
    // number, so the result of the earlier match A0, which is A1 = 1, stays.
    cell_named("C1")->flags &= ~HAS_VALUE;
    EXPECT_EQ(lookup(num(45), 0, 0, 0, 2, 1, 0), 1); // a result without a number keeps the last
}

TEST_F(FunctionsTest, LookupResultsWithLabelsAreZero) {
    store_value("A0", 10);
    store_value("B0", 20);
    store_label("A1", "ten");
    store_label("B1", "twenty");
    // Result cells are read as numbers only, so results that hold only labels give 0.
    EXPECT_EQ(lookup(num(20), 0, 0, 0, 1, 1, 0), 0);
}

TEST_F(FunctionsTest, StringLookupNeedsAnExactMatch) {
    store_label("A0", "pear");
    store_label("B0", "Apple");
    store_label("C0", "apple");
    store_label("D0", "apple");
    store_value("A1", 1);
    store_value("B1", 2);
    store_value("C1", 3);
    store_value("D1", 4);
    // String keys match exactly and case-sensitively, and among duplicates the first along the row
    // wins: "apple" finds C0 and returns 3, not D0's 4. The prefix "appl" matches nothing.
    EXPECT_EQ(lookup(text("apple"), 0, 0, 0, 3, 1, 0), 3);
    EXPECT_EQ(lookup(text("Apple"), 0, 0, 0, 3, 1, 0), 2);
    EXPECT_EQ(lookup(text("appl"), 0, 0, 0, 3, 1, 0), 0);
    store_label("E5", "pear");
    EXPECT_EQ(lookup(ref("E5"), 0, 0, 0, 3, 1, 0), 1); // a labelled cell searches as text
    // A key cell whose string formula gave no string matches nothing, not even a gap.
    cell *key = cell_named("E6");
    key->expression = text("x");
    key->flags |= STRING_FORMULA;
    EXPECT_EQ(lookup(ref("E6"), 0, 0, 0, 3, 1, 0), 0);
    EXPECT_EQ(eval_error, 0);
}

TEST_F(FunctionsTest, LookupResultOutsideTheTable) {
    row_table();
    store_label("A0", "ten");
    // @hlookup(20, A0:C1, n) with the result row beyond the table keeps the matching value.
    EXPECT_EQ(lookup(num(20), 0, 0, 1, 2, table_rows + 5, 0), 20);
    EXPECT_EQ(eval_error, ERROR);
    EXPECT_STREQ(last_message(), " range specified to @[hv]lookup");
    eval_error = NO_ERROR;
    // A negative offset that points above the table is refused the same way. With the text key
    // "ten", the match is A0, which holds both that label and 10, so the value returned is 10.
    EXPECT_EQ(lookup(num(20), 0, 0, 0, 2, -1, 0), 20);
    EXPECT_EQ(eval_error, ERROR);
    eval_error = NO_ERROR;
    EXPECT_EQ(lookup(text("ten"), 0, 0, 0, 2, -3, 0), 10);
    EXPECT_EQ(eval_error, ERROR);
}

TEST_F(FunctionsTest, LookupWithoutADirectionIsRefused) {
    row_table();
    // Several rows and columns with @lookup, or an offset of 0: ERROR rather than a guess.
    EXPECT_EQ(lookup(num(20), 0, 0, 1, 2, 0, 0), 0);
    EXPECT_EQ(eval_error, ERROR);
    EXPECT_STREQ(last_message(), " range specified to @[hv]lookup");
}

TEST_F(FunctionsTest, LookupResultInErrorIsInvalid) {
    row_table();
    cell_named("B1")->error_kind = ERROR;
    // A result cell marked ERROR still yields its value, but the evaluation becomes INVALID, for
    // numeric and text keys alike.
    EXPECT_EQ(lookup(num(20), 0, 0, 0, 2, 1, 0), 200);
    EXPECT_EQ(eval_error, INVALID);
    eval_error = NO_ERROR;
    store_label("B0", "key");
    EXPECT_EQ(lookup(text("key"), 0, 0, 0, 2, 1, 0), 200);
    EXPECT_EQ(eval_error, INVALID);
}

TEST_F(FunctionsTest, IndexReadsOneRowOrOneColumn) {
    // Column A holds 1 to 10. Positions are counted from 1 and truncated, so 2.9 reads the second
    // cell; 0, 11, negative values, 1e300 and NaN fall outside the ten cells and give 0 without an
    // error.
    for (int i = 0; i < 10; i++) {
        cell_at(i, 0)->value = i + 1;
        cell_at(i, 0)->flags |= HAS_VALUE;
    }
    struct {
        double k;
        double want;
    } cases[] = {{2, 2}, {2.9, 2}, {10, 10}, {0, 0}, {11, 0}, {-1, 0}, {1e300, 0}, {NAN, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(index_in_range(c.k, 0, 0, 9, 0), c.want) << c.k;
    EXPECT_EQ(eval_error, 0);
    store_value("B0", 5);
    store_value("C0", 6);
    // A one-row range is indexed along its columns: position 3 of A0:C0 is C0 = 6.
    EXPECT_EQ(index_in_range(3, 0, 0, 0, 2), 6);
    EXPECT_EQ(index_in_range(1, 4, 0, 4, 0), 5); // a single cell is one row
    cell_at(1, 0)->error_kind = ERROR;
    EXPECT_EQ(index_in_range(2, 0, 0, 9, 0), 2);
    EXPECT_EQ(eval_error, INVALID);
    eval_error = NO_ERROR;
    // A range two columns wide and ten rows tall has no single direction, so @index refuses it
    // with ERROR.
    EXPECT_EQ(index_in_range(1, 0, 0, 9, 1), 0);
    EXPECT_EQ(eval_error, ERROR);
    EXPECT_STREQ(last_message(), " range specified to @index");
}

TEST_F(FunctionsTest, StindexReadsLabels) {
    store_value("A0", 1);
    store_label("A1", "second");
    EXPECT_EQ(stindex(1, 0, 0, 9, 0), "<none>");
    EXPECT_EQ(stindex(2, 0, 0, 9, 0), "second");
    EXPECT_EQ(stindex(11, 0, 0, 9, 0), "<none>");
    EXPECT_EQ(eval_error, 0);
    cell_named("A1")->error_kind = ERROR;
    EXPECT_EQ(stindex(2, 0, 0, 9, 0), "second");
    EXPECT_EQ(eval_error, INVALID);
    eval_error = NO_ERROR;
    EXPECT_EQ(stindex(1, 0, 0, 9, 1), "<none>");
    EXPECT_EQ(eval_error, ERROR);
    EXPECT_STREQ(last_message(), "range specified to @stindex");
}

TEST_F(FunctionsTest, AnnuityFormulas) {
    // Annuity results to the cent: the present value of 36 payments of 1000 at 1.5%, the future
    // value of 36 payments of 100 at 0.5%, and the payment on 60000 over 360 periods at 1%. Zero
    // periods gives a present value of 0 with no error.
    EXPECT_NEAR(finfunc(OP_PV, 1000, .015, 36), 27660.68, 0.005);
    EXPECT_NEAR(finfunc(OP_FV, 100, .005, 36), 3933.61, 0.005);
    EXPECT_NEAR(finfunc(OP_PMT, 60000, .01, 360), 617.17, 0.005);
    EXPECT_EQ(eval_error, 0);
    EXPECT_EQ(finfunc(OP_PV, 1000, .015, 0), 0);
    EXPECT_EQ(eval_error, 0);

    struct {
        int kind;
        double a, b, c;
    } refused[] = {{OP_PMT, 60000, 0, 360}, {OP_PV, 1000, 0, 36},  {OP_FV, 100, 0, 36},
                   {OP_PMT, 1000, .015, 0}, {OP_PMT, 1000, -1, 5}, {OP_ADD, 1, 1, 1}};
    // A zero rate for any of the three, zero periods for a payment, a rate of -1, and an op code
    // that is no finance function each give 0 and ERROR. The last case leaves the "Unknown
    // function" message.
    for (const auto &r : refused) {
        eval_error = NO_ERROR;
        EXPECT_EQ(finfunc(r.kind, r.a, r.b, r.c), 0) << r.kind << " " << r.b;
        EXPECT_EQ(eval_error, ERROR);
    }
    EXPECT_STREQ(last_message(), "Unknown function in finfunc");
    eval_error = NO_ERROR;
    finfunc(OP_FV, 1, -2, 0.5); // a negative base to a fractional power: the math guard
    EXPECT_EQ(eval_error, ERROR);
}

// The kind follows the top of the tree. String constants, concatenation and string functions are
// strings. A reference follows its cell: a label-only cell or a string formula gives a string; a
// numeric formula, even with a label, or an empty cell gives a number. A conditional takes the
// kind of its first branch. Arithmetic on texts and a null tree are numbers.
TEST_F(FunctionsTest, ExpressionKind) {
    store_label("A0", "text");
    store_value("B0", 1);
    cell *formula = cell_named("C0");
    formula->expression = text("x");
    formula->flags |= STRING_FORMULA;
    store_label("D0", "shown");
    cell_named("D0")->expression = num(1); // a numeric formula whose cell also has a label
    struct {
        expr_node *tree;
        value_kind want;
    } cases[] = {
        {text("a"), value_kind::string},
        {new_node(OP_CONCAT, num(1), num(2)), value_kind::string},
        {new_node(OP_UPPER, nullptr, num(1)), value_kind::string},
        {new_node(OP_DATE, nullptr, num(1)), value_kind::string},
        {ref("A0"), value_kind::string},
        {ref("B0"), value_kind::number},
        {ref("C0"), value_kind::string},
        {ref("D0"), value_kind::number},
        {ref("Z9"), value_kind::number},
        {num(1), value_kind::number},
        {new_node(OP_ADD, text("a"), text("b")), value_kind::number},
        {new_node(OP_COND, num(0), new_node(OP_ALT, text("a"), num(1))), value_kind::string},
        {new_node(OP_IF, num(1), new_node(OP_PAIR, num(1), text("a"))), value_kind::number},
        {new_node(OP_FIXED, nullptr, text("a")), value_kind::string},
        {nullptr, value_kind::number},
    };
    for (auto &c : cases) {
        EXPECT_EQ(expression_kind(c.tree), c.want) << (c.tree ? c.tree->op : -1);
        free_expression(c.tree);
    }
}

} // namespace

namespace {

// The functions as a user enters them: the parser builds the trees, the evaluators dispatch.
TEST(EnteredFunctions, FormulasReachTheLibrary) {
    fresh_sheet();
    // This test has no fixture, so it sets UTC itself; @date(0) then begins "Thu Jan  1" and ends
    // in 1970.
    setenv("TZ", "UTC0", 1);
    tzset();
    run_line("let A0 = 10");
    run_line("let B0 = 20");
    run_line("let A1 = 100");
    run_line("let B1 = 200");
    run_line("let C0 = @lookup(15, A0:B0)");
    // B1:A0 names opposite corners in reverse. The range is normalised to A0:B1, key 20 is found
    // in B0, and one row down gives B1 = 200.
    run_line("let C1 = @hlookup(20, B1:A0, 1)");
    run_line("let C2 = @pmt(60000, .01, 360)");
    // 4_7_24 is a date constant in day, month, year order, so its year is 2024. Adding the month
    // of @dts(7, 4, 2024) gives 2024 + 7.
    run_line("let C3 = @year(4_7_24) + @month(@dts(7, 4, 2024))");
    // Characters 21 to 24 of the date text are the year "1970", and # joins it with @upper(" x")
    // to give "1970 X".
    run_line("label D0 = @substr(@date(0), 21, 24) # @upper(\" x\")");
    // @stindex over the one-cell range D0:D0 reads D0's label, so D1 shows the same text as D0.
    run_line("label D1 = @stindex(1, D0:D0)");
    recalc_all();
    EXPECT_EQ(value_of("C0"), 100);
    EXPECT_EQ(value_of("C1"), 200);
    EXPECT_NEAR(value_of("C2"), 617.17, 0.005);
    EXPECT_EQ(value_of("C3"), 2024 + 7);
    EXPECT_STREQ(label_of("D0"), "1970 X");
    EXPECT_STREQ(label_of("D1"), "1970 X");
}

} // namespace
