// Expression trees: copying under fixed marks, release to the free list, the constant test.
#include <gtest/gtest.h>

#include <vector>

#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "support/sheet.h"

namespace {

// Builds a single reference node to the cell at (row, col); fixed takes ROW_FIXED and COL_FIXED,
// and the default 0 lets a copy move both the row and the column.
expr_node *ref(int row, int col, int fixed = 0) {
    return new_ref_node(OP_REF, cell_ref{fixed, cell_at(row, col)});
}

// Each corner of the range has its own marks, f1 for the first corner and f2 for the second, so
// one corner can move while the other stays.
expr_node *range(int op, int r1, int c1, int f1, int r2, int c2, int f2) {
    return new_range_node(op, range_ref{{f1, cell_at(r1, c1)}, {f2, cell_at(r2, c2)}});
}

// Checks the coordinates of the referenced cell rather than the cell pointer, so the check works
// whether the reference was moved or kept.
void expect_ref(const cell_ref &r, int row, int col) {
    EXPECT_EQ(r.target->row(), row);
    EXPECT_EQ(r.target->column(), col);
}

} // namespace

TEST(Expr, CopyMovesOnlyWhatIsNotFixed) {
    fresh_sheet();
    // A0+$B$1+C$2+$D3 copied by (2, 1) reads B2+$B$1+D$2+$D5.
    expr_node *a = ref(0, 0), *b = ref(1, 1, ROW_FIXED | COL_FIXED), *c = ref(2, 2, ROW_FIXED),
              *d = ref(3, 3, COL_FIXED);
    expr_node *sum = new_node(OP_ADD, new_node(OP_ADD, new_node(OP_ADD, a, b), c), d);
    // The arguments are a row offset of 2 and a column offset of 1: A0 (0,0) becomes (2,1), $B$1
    // stays at (1,1), C$2 keeps row 2 and moves to column 3, and $D3 keeps column 3 and moves to
    // row 5.
    expr_node *copy = copy_expression(sum, 2, 1);
    expect_ref(reference_of(copy->left()->left()->left()), 2, 1);
    expect_ref(reference_of(copy->left()->left()->right()), 1, 1);
    expect_ref(reference_of(copy->left()->right()), 2, 3);
    expect_ref(reference_of(copy->right()), 5, 3);
    // The copy keeps the marks of its source, so copying it again still holds column D.
    EXPECT_EQ(reference_of(copy->right()).fixed, COL_FIXED);
    free_expression(sum);
    free_expression(copy);
}

TEST(Expr, FixedPrefixKeepsEverythingUnderIt) {
    fresh_sheet();
    // OP_FIXED has no left operand and wraps the whole sum, so a copy by (7, 3) leaves both
    // references where they were.
    expr_node *e = new_node(OP_FIXED, nullptr, new_node(OP_ADD, ref(0, 0), ref(1, 1)));
    expr_node *copy = copy_expression(e, 7, 3);
    EXPECT_EQ(copy->op, OP_FIXED);
    expect_ref(reference_of(copy->right()->left()), 0, 0);
    expect_ref(reference_of(copy->right()->right()), 1, 1);
    free_expression(e);
    free_expression(copy);
}

TEST(Expr, RangeCornersFollowTheirOwnMarks) {
    fresh_sheet();
    // @sum(A0:$B$3) copied by (1, 1) reads @sum(B1:$B$3).
    expr_node *e = range(OP_SUM, 0, 0, 0, 3, 1, ROW_FIXED | COL_FIXED);
    // The unmarked first corner moves from (0,0) to (1,1), while the fully fixed second corner
    // stays at (3,1).
    expr_node *copy = copy_expression(e, 1, 1);
    EXPECT_EQ(copy->op, OP_SUM);
    expect_ref(range_of(copy).from, 1, 1);
    expect_ref(range_of(copy).to, 3, 1);
    EXPECT_EQ(range_of(copy).to.fixed, ROW_FIXED | COL_FIXED);
    free_expression(e);
    free_expression(copy);
}

TEST(Expr, CopyAboveTheSheetStopsAtTheEdge) {
    fresh_sheet();
    expr_node *e = ref(1, 1);
    // Moving (1,1) by (-5,-5) would reach (-4,-4); each coordinate stops at 0 instead.
    expr_node *copy = copy_expression(e, -5, -5);
    expect_ref(reference_of(copy), 0, 0);
    free_expression(e);
    free_expression(copy);
}

TEST(Expr, StringsAreCopiedNotShared) {
    fresh_sheet();
    expr_node *e = new_string_node(velaxstrdup("abc"));
    expr_node *copy = copy_expression(e, 0, 0);
    // Each tree owns its own text, which is why both trees can be freed below without freeing the
    // same buffer twice.
    EXPECT_NE(copy->text, e->text);
    EXPECT_STREQ(copy->text, "abc");
    free_expression(e);
    free_expression(copy);
}

TEST(Expr, ReleasedNodesAreReusedLastInFirstOutBySize) {
    fresh_sheet();
    expr_node *a = ref(0, 0), *b = ref(1, 1);
    expr_node *sum = new_node(OP_ADD, a, b);
    expr_node *s = new_string_node(velaxstrdup("s"));
    expr_node *r = range(OP_SUM, 0, 0, 0, 2, 2, 0);
    // Released nodes go onto lists by size, so after this sequence the lists read: references b
    // then a, operators sum, strings and ranges r then s.
    free_expression(sum); // frees a, b, then sum
    free_expression(s);
    free_expression(r);
    // r was the last node onto the shared list, so it comes back first, and s comes back next.
    EXPECT_EQ(new_string_node(nullptr), r) << "a string takes a range's size";
    EXPECT_EQ(range(OP_AVG, 1, 1, 0, 3, 3, 0), s);
    EXPECT_EQ(new_number_node(OP_NUMBER, 0.125), sum) << "a number takes an operator's size";
    EXPECT_EQ(ref(3, 3), b) << "references have a list of their own";
    EXPECT_EQ(ref(4, 4), a);
    // Each variable now points at a node that was reused above, so each node is released once.
    for (expr_node *e : {a, b, sum, s, r})
        free_expression(e);
}

TEST(Expr, EqualNumbersShareOneNodeUntilTheLastHolderLetsGo) {
    fresh_sheet();
    expr_node *half = new_number_node(OP_NUMBER, 0.5);
    expr_node *tree = new_node(OP_MUL, ref(0, 0), new_number_node(OP_NUMBER, 0.5));
    // The second 0.5 returns the existing node, which is now held twice.
    EXPECT_EQ(tree->right(), half);
    expr_node *copy = copy_expression(tree, 1, 0);
    // Copying the tree shares the number node instead of duplicating it, so half is held three
    // times.
    EXPECT_EQ(copy->right(), half);
    expr_node *minus_zero = new_number_node(OP_NUMBER, -0.0);
    expr_node *zero = new_number_node(OP_NUMBER, 0.0);
    // -0.0 == 0.0 is true, yet the two values get separate nodes.
    EXPECT_NE(minus_zero, zero) << "0 and -0 print differently";
    // Many distinct values force the table to grow and, released, to close its gaps.
    std::vector<expr_node *> many;
    for (int i = 0; i < 5000; i++)
        many.push_back(new_number_node(OP_NUMBER, i * 0.25));
    for (int i = 0; i < 5000; i += 2)
        free_expression(many[i]);
    for (int i = 1; i < 5000; i += 2) {
        // The odd values are still found after the even ones are removed; each request adds one
        // hold, so each node is released twice.
        EXPECT_EQ(new_number_node(OP_NUMBER, i * 0.25), many[i]) << i;
        free_expression(many[i]);
        free_expression(many[i]);
    }
    free_expression(tree);
    free_expression(copy);
    // Freeing the tree and the copy dropped two of the three holds.
    EXPECT_EQ(half->number, 0.5) << "still held once";
    // Asking for 0.5 again adds a hold, so half must be freed twice below.
    EXPECT_EQ(new_number_node(OP_NUMBER, 0.5), half);
    free_expression(half);
    free_expression(half);
    free_expression(minus_zero);
    free_expression(zero);
}

TEST(Expr, ConstantTest) {
    fresh_sheet();
    auto num = [](double v) { return new_number_node(OP_NUMBER, v); };
    struct {
        const char *what;
        expr_node *tree;
        bool constant;
    } cases[] = {
        {"3+4*2", new_node(OP_ADD, num(3), new_node(OP_MUL, num(4), num(2))), true},
        {"string", new_string_node(velaxstrdup("x")), true},
        {"A0", ref(0, 0), false},
        {"@sum(A0:A3)", range(OP_SUM, 0, 0, 0, 3, 0, 0), false},
        {"@now", new_node(OP_NOW, nullptr, nullptr), false},
        {"@myrow", new_node(OP_MYROW, nullptr, nullptr), false},
        {"1+@nval(..)", new_node(OP_ADD, num(1), new_node(OP_NVAL, num(1), num(2))), false},
        {"-2", new_node(OP_NEG, nullptr, num(2)), true},
    };
    for (auto &c : cases) {
        // Each tree is freed as soon as it is checked; references, ranges, @now, @myrow and @nval
        // each make a tree non-constant, even when nested inside +.
        EXPECT_EQ(is_constant_expression(c.tree), c.constant) << c.what;
        free_expression(c.tree);
    }
    // An absent expression counts as constant.
    EXPECT_TRUE(is_constant_expression(nullptr));
}

TEST(Expr, RangeCodesAreTheOnlyOnesWithTheRangeBit) {
    // The codes from 256 up to OP_NUMITER, and the single-character operators below, must all be
    // rejected.
    for (int op = 256; op <= OP_NUMITER; op++)
        EXPECT_FALSE(is_range_op(op)) << op;
    for (int op : std::initializer_list<int>{'#', '$', '%', '&', '*', '+', ',', '-', '/', ':', '<',
                                             '=', '>', '?', '^', 'f', 'k', 'm', 'v', '|', '~'})
        EXPECT_FALSE(is_range_op(op)) << op;
    // The lookups count as range codes only with OP_RANGE added to their codes.
    for (int op : std::initializer_list<int>{OP_SUM, OP_PROD, OP_AVG, OP_COUNT, OP_STDDEV, OP_RMIN,
                                             OP_RMAX, OP_RANGE + OP_LOOKUP, OP_RANGE + OP_VLOOKUP})
        EXPECT_TRUE(is_range_op(op)) << op;
}
