// Recalculation: how many sweeps a change takes, the iteration limit, locked and failing cells,
// string formulas, the floating-point guard per cell and the evaluation of a new formula.
#include <cfenv>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include "eval/depend.h"
#include "eval/eval.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "recalc/recalc.h"
#include "support/sheet.h"
#include "support/trees.h"

namespace {

cell *formula(const char *name, expr_node *tree) {
    cell *c = cell_named(name);
    journal_cell(c);
    free_expression(c->expression);
    c->expression = tree;
    c->flags &= ~STRING_FORMULA;
    return c;
}

cell *string_formula(const char *name, expr_node *tree) {
    cell *c = formula(name, tree);
    c->flags |= STRING_FORMULA;
    return c;
}

void forget_changes() {
    for (int r = 0; r <= max_used_row; r++)
        for (int c = 0; c <= max_used_col; c++)
            if (cell *p = cell_if_any(r, c)) p->flags &= ~CHANGED;
    recalc_pending = 0;
}

class RecalcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_sheet();
        set_iterations(10);
        clear_message();
    }
    void TearDown() override {
        calc_order = BY_ROWS;
        set_iterations(10);
    }
};

// An option that changes what formulas give has every formula evaluated again, however it
// was changed (set, the toggle menu, undo), though no cell changed.
TEST_F(RecalcTest, AnOptionThatChangesResultsReachesEveryFormula) {
    store_value("A0", 2.5);
    formula("B0", fn(OP_RND, ref("A0")));
    formula("C0", fn(OP_RND, num(0.5)));
    recalc_all();
    EXPECT_EQ(value_of("B0"), 2);
    EXPECT_EQ(value_of("C0"), 0);
    rndinfinity = 1;
    recalc_all();
    EXPECT_EQ(value_of("B0"), 3);
    EXPECT_EQ(value_of("C0"), 1);
    rndinfinity = 0;
    recalc_all();
    EXPECT_EQ(value_of("B0"), 2);
    EXPECT_EQ(value_of("C0"), 0);
}

// A changed result always costs one more sweep to see that nothing else changed; a formula
// that reads a cell later in the sweep needs a further one.
TEST_F(RecalcTest, SweepsNeededForAChange) {
    formula("A0", op(OP_ADD, ref("B0"), num(1)));
    formula("B0", op(OP_ADD, ref("C0"), num(1)));
    store_value("C0", 1);
    recalc_all();
    store_value("C0", 5);
    recalc_all();
    EXPECT_EQ(value_of("A0"), 7);
    EXPECT_EQ(iteration, 3);
    recalc_all();
    EXPECT_EQ(iteration, 1);

    fresh_sheet();
    store_value("A0", 1);
    formula("B0", op(OP_ADD, ref("A0"), num(1)));
    formula("C0", op(OP_ADD, ref("B0"), num(1)));
    recalc_all();
    store_value("A0", 5);
    recalc_all();
    EXPECT_EQ(value_of("C0"), 7);
    EXPECT_EQ(iteration, 2);
}

TEST_F(RecalcTest, OrderByRowsOrByColumns) {
    // A1 reads B0: earlier in a sweep by rows, later in a sweep by columns.
    for (int order : {2, 1}) {
        fresh_sheet();
        calc_order = order;
        formula("A1", op(OP_ADD, ref("B0"), num(1)));
        formula("B0", op(OP_ADD, ref("C0"), num(1)));
        store_value("C0", 1);
        recalc_all();
        EXPECT_EQ(value_of("A1"), 3) << order;
        EXPECT_EQ(iteration, order == 2 ? 2 : 3) << order;
    }
}

TEST_F(RecalcTest, CircularFormulaStopsAtTheLimit) {
    formula("A0", op(OP_ADD, ref("A0"), num(1)));
    recalc_all();
    EXPECT_EQ(value_of("A0"), 10);
    EXPECT_EQ(iteration, 11);
    EXPECT_STREQ(last_message(), "Still changing after 9 iterations (A0)");

    set_iterations(1);
    clear_message();
    recalc_all();
    EXPECT_EQ(value_of("A0"), 11);
    EXPECT_STREQ(last_message(), "");
}

// The message names the first cell still changing in sweep order, the same whichever way the
// recalculation finds the formulas to evaluate; a cell that settled or failed is not counted.
TEST_F(RecalcTest, StillChangingNamesTheFirstCellInSweepOrder) {
    for (bool full : {false, true})
        for (int order : {BY_ROWS, BY_COLUMNS}) {
            full_recalc = full;
            fresh_sheet();
            calc_order = order;
            for (const char *line : {"let B0 = B0+1", "let A5 = A5+1", "let C1 = C1+1",
                                     "let A0 = @min(A0+1,3)", "let A1 = 1/(A1-A1)"})
                run_line(line);
            recalc_all();
            EXPECT_STREQ(last_message(), order == BY_ROWS
                                             ? "Still changing after 9 iterations (B0 and 2 more)"
                                             : "Still changing after 9 iterations (A5 and 2 more)")
                << full;
        }
    full_recalc = false;
}

TEST_F(RecalcTest, NumiterCountsTheSweeps) {
    set_iterations(3);
    formula("A0", op(OP_ADD, op(OP_MUL, ref("A0"), num(10)), leaf(OP_NUMITER)));
    recalc_all();
    EXPECT_EQ(value_of("A0"), 123);
}

TEST_F(RecalcTest, IterationCountBelowOne) {
    set_iterations(0);
    EXPECT_STREQ(last_message(), "iteration count must be at least 1");
    EXPECT_EQ(iteration_limit, 1);
    set_iterations(-5);
    EXPECT_EQ(iteration_limit, 1);
}

TEST_F(RecalcTest, LockedFormulaKeepsItsResult) {
    store_value("B0", 1);
    cell *a = formula("A0", op(OP_MUL, ref("B0"), num(2)));
    recalc_all();
    EXPECT_EQ(a->value, 2);
    a->flags |= LOCKED;
    store_value("B0", 5);
    recalc_all();
    EXPECT_EQ(a->value, 2);
}

TEST_F(RecalcTest, FailingCellIsRedrawnButEndsTheRecalculation) {
    store_value("B0", 3);
    cell *a = formula("A0", op(OP_DIV, ref("B0"), num(0)));
    cell *reader = formula("A1", op(OP_ADD, ref("A0"), num(1)));
    recalc_all();
    EXPECT_EQ(iteration, 1);
    EXPECT_EQ(a->error_kind, ERROR);
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(reader->error_kind, INVALID);
    EXPECT_EQ(reader->value, 1);

    forget_changes();
    recalc_all();
    EXPECT_TRUE(a->flags & CHANGED);
    EXPECT_NE(recalc_pending, 0);
    EXPECT_EQ(iteration, 1);

    // Mended, the cell and its reader lose their error states.
    formula("A0", op(OP_DIV, ref("B0"), num(1)));
    recalc_all();
    EXPECT_EQ(a->error_kind, NO_ERROR);
    EXPECT_EQ(reader->error_kind, NO_ERROR);
    EXPECT_EQ(reader->value, 4);
}

TEST_F(RecalcTest, UnchangedSheetMarksNothing) {
    store_value("B0", 2);
    formula("A0", op(OP_MUL, ref("B0"), num(2)));
    string_formula("C0", text("same"));
    recalc_all();
    forget_changes();
    recalc_all();
    EXPECT_EQ(recalc_pending, 0);
    EXPECT_FALSE(cell_named("A0")->flags & CHANGED);
    EXPECT_FALSE(cell_named("C0")->flags & CHANGED);
}

TEST_F(RecalcTest, StringFormulas) {
    cell *b = cell_named("B0");
    b->label = velaxstrdup("x");
    cell *a = string_formula("A0", op(OP_CONCAT, ref("B0"), text("y")));
    recalc_all();
    EXPECT_STREQ(a->label, "xy");
    EXPECT_TRUE(a->flags & CHANGED);
    EXPECT_FALSE(a->flags & HAS_VALUE);

    // No string clears the label.
    string_formula("A0", ref("C9"));
    recalc_all();
    EXPECT_EQ(a->label, nullptr);

    // A failing string formula is redrawn on every sweep but does not keep the sweeps going.
    string_formula("A0",
                   op(OP_SUBSTR, text("abc"), op(OP_PAIR, op(OP_DIV, num(1), num(0)), num(2))));
    recalc_all();
    EXPECT_EQ(a->error_kind, ERROR);
    EXPECT_EQ(iteration, 1);
    forget_changes();
    recalc_all();
    EXPECT_TRUE(a->flags & CHANGED);
    EXPECT_EQ(iteration, 1);
}

TEST_F(RecalcTest, PositionOfTheCellBeingRecalculated) {
    cell *n = formula("B5", op(OP_ADD, op(OP_MUL, leaf(OP_MYROW), num(100)), leaf(OP_MYCOL)));
    cell *s = string_formula("C2", op(OP_COLTOA, nullptr, leaf(OP_MYCOL)));
    cell *r = string_formula("D3", op(OP_COLTOA, nullptr, leaf(OP_MYROW)));
    recalc_all();
    EXPECT_EQ(n->value, 501);
    EXPECT_STREQ(s->label, "C");
    EXPECT_STREQ(r->label, "D");
}

TEST_F(RecalcTest, UnknownOrderEvaluatesNothing) {
    cell *a = formula("A0", op(OP_ADD, num(1), num(1)));
    calc_order = 0;
    recalc_all();
    EXPECT_STREQ(last_message(), "Internal error calc_order");
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(iteration, 1);
}

TEST_F(RecalcTest, ThroughTheCommandLanguage) {
    run_line("let B0 = 3");
    run_line("let A0 = B0/0");
    run_line("let A1 = A0+1");
    run_line("set iterations=1");
    run_line("let C0 = C0+1");
    recalc_all();
    EXPECT_EQ(cell_named("A0")->error_kind, ERROR);
    EXPECT_EQ(cell_named("A1")->error_kind, INVALID);
    EXPECT_EQ(value_of("C0"), 1);
    run_line("set iterations=0");
    EXPECT_STREQ(last_message(), "iteration count must be at least 1");
    EXPECT_EQ(iteration_limit, 1);
}

// The handler a program keeps for the floating-point signal outside evaluations.
[[noreturn]] void program_handler(int) {
    _exit(1);
}

// The signal arrives only where the floating-point environment asks for it; overflow traps
// are switched on for the evaluation alone.
class TrapTest : public RecalcTest {
  protected:
    void SetUp() override {
        RecalcTest::SetUp();
        store_value("B0", 1e300);
        signal(SIGFPE, program_handler);
    }
    void TearDown() override {
        fedisableexcept(FE_ALL_EXCEPT);
        feclearexcept(FE_ALL_EXCEPT);
        signal(SIGFPE, SIG_DFL);
        RecalcTest::TearDown();
    }
    static void (*current_handler())(int) {
        struct sigaction now;
        sigaction(SIGFPE, nullptr, &now);
        return now.sa_handler;
    }
    // The trap stays installed after an evaluation; a signal outside one still reaches the
    // program's own handler.
    static void expect_signal_passed_on() {
        EXPECT_EQ(current_handler(), fpe_trap);
        EXPECT_EXIT(raise(SIGFPE), ::testing::ExitedWithCode(1), "");
    }
};

TEST_F(TrapTest, FaultingCellIsMarkedAndTheSweepGoesOn) {
    cell *a = formula("A0", op(OP_MUL, ref("B0"), ref("B0")));
    cell *later = formula("A1", op(OP_ADD, num(5), num(1)));
    // Whether the environment still traps after a trap is the platform's business: one
    // sweep keeps the test to the first fault.
    set_iterations(1);
    feenableexcept(FE_OVERFLOW);
    recalc_all();
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_STREQ(last_message(), "Floating point exception A0");
    EXPECT_EQ(a->error_kind, ERROR);
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(later->value, 6);
    expect_signal_passed_on();
}

// The guard point saves no signal mask: after a trap the signal must be deliverable again, or
// the next fault would end the program instead of failing its cell.
TEST_F(TrapTest, EveryRecalculationCatchesItsFault) {
    cell *a = formula("A0", op(OP_MUL, ref("B0"), ref("B0")));
    set_iterations(1);
    for (int round = 0; round < 3; round++) {
        clear_message();
        journal_cell(a);
        a->error_kind = NO_ERROR;
        feenableexcept(FE_OVERFLOW);
        recalc_all();
        fedisableexcept(FE_ALL_EXCEPT);
        EXPECT_STREQ(last_message(), "Floating point exception A0") << round;
        EXPECT_EQ(a->error_kind, ERROR) << round;
    }
    expect_signal_passed_on();
}

TEST_F(TrapTest, FaultOnEntry) {
    cell *a = cell_named("A0");
    feenableexcept(FE_OVERFLOW);
    expr_node *tree = op(OP_MUL, ref("B0"), ref("B0"));
    double v = entry_numeric(a, tree);
    fedisableexcept(FE_ALL_EXCEPT);
    free_expression(tree);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(a->error_kind, ERROR);
    EXPECT_STREQ(last_message(), "Floating point exception in cell A0");
    expect_signal_passed_on();

    feenableexcept(FE_OVERFLOW);
    // The fault comes before any text is built, so nothing is left behind.
    tree = op(OP_COLTOA, nullptr, op(OP_MUL, ref("B0"), ref("B0")));
    char *s = entry_string(a, tree);
    fedisableexcept(FE_ALL_EXCEPT);
    free_expression(tree);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    velaxfree(s);
    expect_signal_passed_on();
}

// The reset takes the trap away again, but leaves a handler the program set since alone.
TEST_F(TrapTest, ResetPutsBackTheHandlerFound) {
    formula("A0", op(OP_ADD, num(1), num(1)));
    recalc_all();
    EXPECT_EQ(current_handler(), fpe_trap);
    fresh_sheet();
    EXPECT_EQ(current_handler(), program_handler);

    recalc_all();
    signal(SIGFPE, SIG_IGN);
    fresh_sheet();
    EXPECT_EQ(current_handler(), SIG_IGN);
    signal(SIGFPE, program_handler);
    recalc_all();
    EXPECT_EQ(current_handler(), fpe_trap);
}

TEST_F(RecalcTest, EntryStoresAChangedErrorState) {
    cell *a = cell_named("A0");
    expr_node *tree = op(OP_DIV, num(1), num(0));
    EXPECT_EQ(entry_numeric(a, tree), 0);
    free_expression(tree);
    EXPECT_EQ(a->error_kind, ERROR);
    // The command that enters the formula reports the change of the cell, not the evaluation.
    EXPECT_EQ(sheet_modified, 0);
    EXPECT_EQ(recalc_pending, 0);

    tree = op(OP_DIV, num(2), num(0));
    entry_numeric(a, tree);
    free_expression(tree);
    EXPECT_EQ(a->error_kind, ERROR);

    tree = op(OP_ADD, num(2), num(3));
    EXPECT_EQ(entry_numeric(a, tree), 5);
    free_expression(tree);
    EXPECT_EQ(a->error_kind, NO_ERROR);
    EXPECT_FALSE(illegal_expression);

    tree = op(OP_ADD, num(2), text("x"));
    entry_numeric(a, tree);
    free_expression(tree);
    EXPECT_TRUE(illegal_expression);

    tree = op(OP_CONCAT, text("a"), text("b"));
    char *s = entry_string(a, tree);
    free_expression(tree);
    EXPECT_STREQ(s, "ab");
    EXPECT_FALSE(illegal_expression);
    velaxfree(s);
}

} // namespace

namespace {

// Between evaluations there is no live guard point to resume at: the signal goes to the
// handler the trap found, or takes its default course when there was none.
TEST(TrapDeathTest, SignalOutsideAnEvaluationGoesToTheHandlerFound) {
    fresh_sheet();
    EXPECT_EXIT(
        {
            signal(SIGFPE, program_handler);
            install_fpe_trap();
            raise(SIGFPE);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            signal(SIGFPE, SIG_DFL);
            install_fpe_trap();
            raise(SIGFPE);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

} // namespace
