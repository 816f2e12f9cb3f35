// The grammar: tree shapes for grouping and function forms, syntax errors and their recovery,
// the stack limit, date constants, set options and a light touch of the commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "edit/decompile.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "recalc/recalc.h"
#include "sheet/lexer.h"
#include "sheet/parse.h"
#include "support/files.h"
#include "support/sheet.h"

namespace {

// Writes the reference in A1 style, with "$" before the column when COL_FIXED is set and before
// the row when ROW_FIXED is set; a reference to column 0, row 1 with both bits set gives "$A$1".
std::string ref_text(const cell_ref &r) {
    std::string s = (r.fixed & COL_FIXED) ? "$" : "";
    s += column_name(r.target->column());
    if (r.fixed & ROW_FIXED) s += "$";
    return s + std::to_string(r.target->row());
}

// Gives the names that the expected trees use for operators. OP_INDEX and OP_VLOOKUP combined with
// OP_RANGE get names of their own, so the range operand of index and vlookup shows as a separate
// node.
const char *op_name(int op) {
    static const struct {
        int op;
        const char *name;
    } names[] = {
        {OP_NEG, "neg"},
        {OP_FIXED, "fixed"},
        {OP_ABS, "abs"},
        {OP_ATAN2, "atan2"},
        {OP_IF, "if"},
        {OP_SUBSTR, "substr"},
        {OP_PMT, "pmt"},
        {OP_SUM, "sum"},
        {OP_RMAX, "rmax"},
        {OP_RMIN, "rmin"},
        {OP_LMAX, "lmax"},
        {OP_LMIN, "lmin"},
        {OP_LIST, "list"},
        {OP_INDEX, "index"},
        {OP_INDEX | OP_RANGE, "index-range"},
        {OP_VLOOKUP, "vlookup"},
        {OP_VLOOKUP | OP_RANGE, "vlookup-range"},
        {OP_NOW, "now"},
        {OP_LN, "ln"},
        {OP_FMT, "fmt"},
        {OP_STDDEV, "stddev"},
        {OP_COLTOA, "coltoa"},
    };
    for (auto &n : names)
        if (n.op == op) return n.name;
    // A code not listed here returns nullptr, so shape prints the operator as its own character;
    // the expected trees depend on operators such as '+' and '?' being stored under their
    // character value.
    return nullptr;
}

// A tree as an S-expression: (op left right), "_" for an absent operand.
std::string shape(const expr_node *e) {
    // An absent operand prints as "_", so a unary node such as negation shows as (neg _ A1) with
    // its one operand on the right.
    if (e == nullptr) return "_";
    if (e->op == OP_NUMBER) {
        char buf[40];
        // %.17g gives enough digits to round-trip any double, so a folded constant such as pi
        // shows in full as 3.1415926535897931, and an inexact value cannot hide behind rounding.
        snprintf(buf, sizeof buf, "%.17g", e->number);
        return buf;
    }
    if (e->op == OP_STRING) return std::string("\"") + e->text + "\"";
    // A reference node prints as cell text, with its "$" marks, instead of as an S-expression.
    if (e->op == OP_REF) return ref_text(reference_of(e));
    const char *name = op_name(e->op);
    std::string op = name ? name : std::string(1, static_cast<char>(e->op));
    // A range node holds two corners instead of subtrees. They are printed in the order they were
    // written, so @SUM(B2:A1) stays B2:A1 in the tree.
    if (is_range_op(e->op))
        return "(" + op + " " + ref_text(range_of(e).from) + ":" + ref_text(range_of(e).to) + ")";
    return "(" + op + " " + shape(e->left()) + " " + shape(e->right()) + ")";
}

class GrammarTest : public ::testing::Test {
  protected:
    // The time zone is set to UTC so that date constants, which the parser converts in local time,
    // match the timegm values that DateConstantIsDayMonthYear expects.
    void SetUp() override {
        fresh_sheet();
        parse_error_shown = false;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // The tree stored in Z0 for a formula that names a cell (such formulas are kept as trees);
    // a string formula, which let refuses, is entered with label.
    std::string tree_of(const std::string &formula) {
        // let is tried first. If it is refused with "Illegal numeric expression", label is tried
        // next. The loop stops at the first command that does not give that message.
        for (const char *command : {"let", "label"}) {
            // The flag and the message are reset before each try, because once an error has been
            // shown later errors stay silent (see OneMessagePerCommand).
            parse_error_shown = false;
            clear_message();
            run_line(std::string(command) + " Z0 = " + formula);
            if (strcmp(last_message(), "Illegal numeric expression") != 0) break;
        }
        // Any message left over, such as a syntax error from label as well, makes the case fail.
        // The tree is still read from Z0 afterwards.
        EXPECT_STREQ(last_message(), "") << formula;
        return shape(cell_named("Z0")->expression);
    }
};

// The cases show the grouping rules. ^ groups from the left. Unary minus binds tighter than ^. <=,
// >= and != become a negated >, < or =. ?: chains group from the left unless the middle arm is
// nested. A comparison written twice needs parentheses.
TEST_F(GrammarTest, GroupingOfOperators) {
    struct {
        const char *formula;
        const char *tree;
    } cases[] = {
        {"A1+A2*A3^A4", "(+ A1 (* A2 (^ A3 A4)))"},
        {"A1-A2-A3", "(- (- A1 A2) A3)"},
        {"A1/A2%A3*A4", "(* (% (/ A1 A2) A3) A4)"},
        {"A1^A2^A3", "(^ (^ A1 A2) A3)"},
        {"-A1^A2", "(^ (neg _ A1) A2)"},
        {"+A1", "A1"},
        {"(A1+A2)*A3", "(* (+ A1 A2) A3)"},
        {"A1 # A2 # A3", "(# (# A1 A2) A3)"},
        {"A1+A2<A3*A4", "(< (+ A1 A2) (* A3 A4))"},
        {"A1=A2&A3|A4", "(| (& (= A1 A2) A3) A4)"},
        {"A1|A2&A3", "(| A1 (& A2 A3))"},
        {"~A1&A2", "(& (~ _ A1) A2)"},
        {"!A1", "(~ _ A1)"},
        {"A1 < = A2", "(~ _ (> A1 A2))"},
        {"A1>=A2", "(~ _ (< A1 A2))"},
        {"A1 != A2", "(~ _ (= A1 A2))"},
        {"A1<>A2", "(~ _ (= A1 A2))"},
        {"A1+A2 != A3", "(~ _ (= (+ A1 A2) A3))"},
        {"(A1<A2)<A3", "(< (< A1 A2) A3)"},
        {"A1?A2:A3?A4:A5", "(? (? A1 (: A2 A3)) (: A4 A5))"},
        {"A1?A2?A3:A4:A5", "(? A1 (: (? A2 (: A3 A4)) A5))"},
        {"A1|A2?A3:A4", "(? (| A1 A2) (: A3 A4))"},
        {"fixed A1+A2", "(+ (fixed _ A1) A2)"},
        {"$A$1+A$2+$B3", "(+ (+ $A$1 A$2) $B3)"},
        {"A1 # \"x\"", "(# A1 \"x\")"},
    };
    for (auto &c : cases)
        EXPECT_EQ(tree_of(c.formula), c.tree) << c.formula;
}

// Three-argument functions keep their first argument on the left and pack the other two under a
// "," or ":" node. @max and @min with one argument become range forms; with several, the first
// argument goes on the right and the rest on a left-growing list chain. @pi folds to a number
// constant.
TEST_F(GrammarTest, FunctionForms) {
    struct {
        const char *formula;
        const char *tree;
    } cases[] = {
        {"@abs(A1)", "(abs _ A1)"},
        {"@ln(A1)", "(ln _ A1)"},
        {"@ COLTOA ( A1 )", "(coltoa _ A1)"},
        {"@atan2(A1,A2)", "(atan2 A1 A2)"},
        {"@fmt(\"%g\",A1)", "(fmt \"%g\" A1)"},
        {"@if(A1,A2,A3)", "(if A1 (, A2 A3))"},
        {"@substr(A1,1,2)", "(substr A1 (, 1 2))"},
        {"@pmt(A1,A2,A3)", "(pmt A1 (: A2 A3))"},
        {"@sum(A1:B2)", "(sum A1:B2)"},
        {"@SUM(B2:A1)", "(sum B2:A1)"},
        {"@stddev(A1)", "(stddev A1:A1)"},
        {"@max(A1)", "(rmax A1:A1)"},
        {"@min(A1:A3)", "(rmin A1:A3)"},
        {"@max(A1,A2,A3)", "(lmax (list (list _ A2) A3) A1)"},
        {"@min(A1+1,A2)", "(lmin (list _ A2) (+ A1 1))"},
        {"@index(A1,B1:B5)", "(index A1 (index-range B1:B5))"},
        {"@vlookup(A1,B1:C5,2)", "(vlookup (, A1 2) (vlookup-range B1:C5))"},
        {"@now+A1", "(+ (now _ _) A1)"},
        {"@pi*A1", "(* 3.1415926535897931 A1)"},
        {"pi*A1", "(* 3.1415926535897931 A1)"},
    };
    for (auto &c : cases)
        EXPECT_EQ(tree_of(c.formula), c.tree) << c.formula;
}

// The values follow from the grouping. -2^2 is (-2)^2 = 4. 2^3^2 is (2^3)^2 = 64. "1 ? 2 : 0 ? 3 :
// 4" is (1?2:0)?3:4, and since 2 is true the result is 3.
TEST_F(GrammarTest, ValuesFollowTheGrouping) {
    struct {
        const char *formula;
        double value;
    } cases[] = {
        {"1+2*3^2", 19},
        {"2^3^2", 64},
        {"-2^2", 4},
        {"(1<2)<3", 1},
        {"1 ? 2 : 0 ? 3 : 4", 3},
        {"5 < = 6", 1},
        {"7 <> 7", 0},
        {"10-4-3", 3},
        {"@pi", 3.141592653589793},
        {"0.1", 0.1},
    };
    for (auto &c : cases) {
        run_line(std::string("let A0 = ") + c.formula);
        EXPECT_EQ(value_of("A0"), c.value) << c.formula;
    }
}

// The date is day_month_year: 4_7 means July 4, which is why tm_mon is 6, counted from zero. A
// two-digit year 94 reads as 1994 and a one-digit year 5 as 2005. The value is in seconds since
// the epoch.
TEST_F(GrammarTest, DateConstantIsDayMonthYear) {
    struct {
        const char *text;
        int year;
    } cases[] = {{"4_7_1994", 1994}, {"4_7_94", 1994}, {"4_7_5", 2005}};
    for (auto &c : cases) {
        struct tm t = {};
        t.tm_year = c.year - 1900;
        t.tm_mon = 6;
        t.tm_mday = 4;
        run_line(std::string("let A0 = ") + c.text);
        EXPECT_EQ(value_of("A0"), static_cast<double>(timegm(&t))) << c.text;
    }
}

// Each line runs on a fresh sheet. A refused line must leave A0 at 0 and rowlimit at -1. In
// "@IF(1,2,3)" the upper-case two-letter word lexes as a column, as LexerTest.WordsAndColumns
// shows for "IF(", so it is a syntax error. A single-argument @max needs a range.
TEST_F(GrammarTest, SyntaxErrorsChangeNothing) {
    const char *lines[] = {
        "let A0 = 1<2<3",     "let A0 = @IF(1,2,3)", "let A0 = @max(1)", "let A0 = 1 +",
        "let A0 = (1",        "let A0 = @sum(1)",    "let A0 1",         "let A0 = @abs(1,2)",
        "copy B1 A1",         "format A 10",         "set !byrows",      "set rowlimit=-1",
        "set tblstyle = sum", "label A0 = ",
    };
    for (const char *line : lines) {
        fresh_sheet();
        parse_error_shown = false;
        // run_line returns false for a syntax error just as it does for success; the error shows
        // only in the message.
        EXPECT_FALSE(run_line(line)) << line;
        EXPECT_EQ(std::string(last_message()).rfind("Syntax error: ", 0), 0u)
            << line << " -> " << last_message();
        EXPECT_EQ(value_of("A0"), 0) << line;
        EXPECT_EQ(rowlimit, -1) << line;
    }
}

// Every row of the table can be named: in references, names, goto, hide and the functions
// that take a row number.
TEST_F(GrammarTest, RowsReachTheLastOfTheTable) {
    // Every line must leave no message. The references, names, functions, hide and goto all reach
    // rows near the last one, 1048575.
    const char *lines[] = {
        "let A1048575 = 7",
        "let $B$700000 = A1048575 + 1",
        "define \"far\" B700000",
        "let C0 = far * 2",
        "let C1 = @nval(\"A\", 1048575)",
        "let C999999 = @myrow",
        "let C2 = @sum(A1048570:B1048575)",
        "hide 1000000",
        "goto D1048575",
    };
    for (const char *line : lines) {
        run_line(line);
        EXPECT_STREQ(last_message(), "") << line;
    }
    // The results below follow from the lines above. B700000 = 7 + 1 = 8. C0 = far * 2 = 16. C1
    // reads A1048575, which is 7. C2's range A1048570:B1048575 holds only A1048575 = 7, since
    // B700000 lies outside it.
    recalc_all();
    EXPECT_EQ(value_of("B700000"), 8);
    EXPECT_EQ(value_of("C0"), 16);
    EXPECT_EQ(value_of("C1"), 7);
    EXPECT_EQ(value_of("C999999"), 999999);
    EXPECT_EQ(value_of("C2"), 7);
    // cell_if_any takes the row first and then the column, so (700000, 1) is B700000.
    EXPECT_EQ(cell_if_any(700000, 1)->row(), 700000);
    EXPECT_TRUE(row_hidden[1000000]);
    EXPECT_EQ(cursor_row, 1048575);
    EXPECT_EQ(cursor_col, 3);
}

// A copy that moves a reference past the last row leaves it on the last row.
TEST_F(GrammarTest, CopyPastTheLastRowIsRefused) {
    // A1048570 refers to A1048575, five rows further down. Copying to A1048574 shifts its
    // references by 4 rows, which would put A1048575 at row 1048579, past the last row.
    run_line("let A1048570 = A1048575+B1048570");
    run_line("copy A1048574:A1048574 A1048570");
    EXPECT_STREQ(last_message(),
                 "Nothing copied: A1048570 refers to A1048575, which the copy would move off the "
                 "table");
    // The refused copy leaves the target either without a cell or with a cell that has no formula.
    EXPECT_EQ(cell_if_any(1048574, 0) == nullptr || cell_if_any(1048574, 0)->expression == nullptr,
              true);
}

// A row past the last is refused with its own message, and the command is not performed.
TEST_F(GrammarTest, RowPastTheLastIsRefused) {
    // Every line names a row past 1048575. Each one is refused before anything happens: A0 keeps
    // 0, the cursor stays on row 0, and no name "far" exists. The 3 passed to find_name is the
    // length of "far".
    const char *lines[] = {
        "let A1048576 = 1", "let A0 = B$2000000 + 1", "let A0 = @sum(A0:A1048576)",
        "goto ZZ1048576",   "hide 1048576",           "define \"far\" A99999999",
    };
    for (const char *line : lines) {
        fresh_sheet();
        parse_error_shown = 0;
        EXPECT_EQ(run_line(line), 0) << line;
        EXPECT_EQ(std::string(last_message()).rfind("Row numbers end at 1048575: ", 0), 0u)
            << line << " -> " << last_message();
        EXPECT_EQ(value_of("A0"), 0) << line;
        EXPECT_EQ(cursor_row, 0) << line;
        EXPECT_EQ(find_name("far", 3), nullptr) << line;
    }
}

// A command that fails part-way leaves no record for the cells it named, and the used area as
// it was; cells that were there stay.
TEST_F(GrammarTest, FailedCommandMakesNoCells) {
    // The failing line names Z40 and D41. Neither gets a cell record, and the used area stays at
    // D2, that is row 2 and column 3.
    run_line("let D2 = 4");
    run_line("let Z40 = D41 + D2 + (");
    EXPECT_EQ(cell_if_any(40, 25), nullptr);
    EXPECT_EQ(cell_if_any(41, 3), nullptr);
    EXPECT_EQ(value_of("D2"), 4);
    EXPECT_EQ(max_used_row, 2);
    EXPECT_EQ(max_used_col, 3);
}

// A range name stands only where a cell or range is expected, never as an operand.
TEST_F(GrammarTest, RangeNameIsNoOperand) {
    // A name for a range is accepted as the argument of @sum, but not as an operand of "+". The
    // error marker falls right after the name.
    run_line("define \"block\" A1:B2");
    run_line("let A1 = 3");
    run_line("let A0 = block+1");
    EXPECT_STREQ(last_message(), "Syntax error: let A0 = block<=+1");
    parse_error_shown = false;
    clear_message();
    run_line("let A0 = @sum(block)+1");
    EXPECT_STREQ(last_message(), "");
    // After recalculation, @sum(block) adds up A1:B2, where only A1 = 3 holds a value, so A0 is 3
    // + 1 = 4.
    recalc_all();
    EXPECT_EQ(value_of("A0"), 4);
    // let on a range name sets only the range's top-left cell, A1; CellCommands shows the same for
    // "let B2:C3".
    run_line("let block = 7");
    EXPECT_EQ(value_of("A1"), 7);
}

TEST_F(GrammarTest, SignsOfANumberArgumentRepeat) {
    // The signs of a number argument stack: "--1" is 1 and "+-2" is -2. Filling from 1 with step
    // -2 gives 1, -1 and -3.
    run_line("fill A0:A2 --1 +-2");
    EXPECT_EQ(value_of("A0"), 1);
    EXPECT_EQ(value_of("A1"), -1);
    EXPECT_EQ(value_of("A2"), -3);
    run_line("let C5 = -4");
    // goto with a number moves the cursor to a cell holding that value; -+4 is -4, which C5 holds,
    // so the cursor lands on row 5, column 2.
    run_line("goto -+4");
    EXPECT_EQ(cursor_row, 5);
    EXPECT_EQ(cursor_col, 2);
}

// A line with an error anywhere performs none of it: no cell, name, option, format or output,
// and no record for the cells it named.
TEST_F(GrammarTest, ALineInErrorPerformsNothing) {
    // Each line has one slip after an otherwise valid command. Its message must mark the place of
    // the slip, and none of the line's effects may appear in the first 8 rows and columns, the
    // defaults, the names, the column width, the cursor or the output file.
    scratch_dir dir;
    std::string out = dir / "out.asc";
    const struct {
        std::string line, message;
    } cases[] = {
        {"let A0 = 1 2", "Syntax error: let A0 = 1 2<="},
        {"let A0 = 1,000", "Syntax error: let A0 = 1,<=000"},
        {"let B1 = 2 )", "Syntax error: let B1 = 2 )<="},
        {"label C2 = \"x\" \"y\"", "Syntax error: label C2 = \"x\" \"y\"<="},
        {"set !autocalc iterations = 3 junk",
         "Unintelligible word: set !autocalc iterations = 3 junk<="},
        {"define \"total\" D4 5", "Syntax error: define \"total\" D4 5<="},
        {"format A 12 4 1 2", "Syntax error: format A 12 4 1 2<="},
        {"goto E5 E6", "Syntax error: goto E5 E<=6"},
        {"write \"" + out + "\" A0:B1 7", "Syntax error: write \"" + out + "\" A0:B1 7<="},
        {"copy F0:F1 A3 +", "Syntax error: copy F0:F1 A3 +<="},
    };
    for (const auto &c : cases) {
        fresh_sheet();
        // The line's failure shows in last_line_failed, not in run_line's result.
        EXPECT_FALSE(run_line(c.line));
        EXPECT_TRUE(last_line_failed) << c.line;
        EXPECT_EQ(last_message(), c.message);
        for (int r = 0; r < 8; r++)
            for (int col = 0; col < 8; col++)
                EXPECT_EQ(cell_if_any(r, col), nullptr) << c.line << " made a cell";
        EXPECT_EQ(autocalc, 1) << c.line;
        EXPECT_EQ(iteration_limit, 10) << c.line;
        EXPECT_FALSE(any_names()) << c.line;
        EXPECT_EQ(column_width[0], DEFAULT_COLUMN_WIDTH) << c.line;
        EXPECT_EQ(cursor_row, 0) << c.line;
        EXPECT_FALSE(exists(out)) << c.line;
    }
    // The same lines without the slip are performed, options and all.
    fresh_sheet();
    // The same set line without "junk" sets both options, so the errors above really come from the
    // slip.
    EXPECT_FALSE(run_line("set !autocalc iterations = 3"));
    EXPECT_FALSE(last_line_failed);
    EXPECT_EQ(autocalc, 0);
    EXPECT_EQ(iteration_limit, 3);
}

// The first error of a command sets parse_error_shown. Later errors give no message until the flag
// is cleared, which these tests do by hand.
TEST_F(GrammarTest, OneMessagePerCommand) {
    run_line("let A0 = foo +");
    EXPECT_STREQ(last_message(), "Unintelligible word: let A0 = foo<= +");
    // Until the key loop clears the flag, later errors stay silent.
    clear_message();
    run_line("let A0 = ) ) bar");
    EXPECT_STREQ(last_message(), "");
    parse_error_shown = false;
    run_line("let A0 = ) ) bar");
    EXPECT_STREQ(last_message(), "Syntax error: let A0 = )<= ) bar");
    // The line after an error is parsed afresh.
    run_line("let A1 = 3");
    EXPECT_EQ(value_of("A1"), 3);
}

// Two hundred parentheses exceed the parser stack. run_line returns true only for this overflow,
// and A0 keeps 0.
TEST_F(GrammarTest, DeepNestingOverflowsTheStack) {
    std::string deep = "let A0 = " + std::string(200, '(') + "1" + std::string(200, ')');
    EXPECT_TRUE(run_line(deep));
    EXPECT_EQ(std::string(last_message()).rfind("Parser stack overflow: ", 0), 0u);
    EXPECT_EQ(value_of("A0"), 0);
    // With n parentheses the line holds n + 6 states at its deepest (the last one is the
    // innermost ")"): 150 states are allowed, 151 are too many.
    auto nested = [](int n) {
        return "let A0 = " + std::string(n, '(') + "2" + std::string(n, ')');
    };
    parse_error_shown = false;
    // With 145 parentheses the line needs 151 states, one more than allowed. With 144 it needs
    // 150, so the line is performed.
    EXPECT_TRUE(run_line(nested(145)));
    EXPECT_EQ(value_of("A0"), 0);
    parse_error_shown = false;
    clear_message();
    EXPECT_FALSE(run_line(nested(144)));
    EXPECT_STREQ(last_message(), "");
    EXPECT_EQ(value_of("A0"), 2);
    // A long chain of operators without nesting is no overflow.
    std::string chain = "let A0 = 1";
    // A chain of 300 "+1" groups from the left and is reduced as it is read, so it never deepens
    // the stack; the value is 1 + 300 = 301.
    for (int i = 0; i < 300; i++)
        chain += "+1";
    EXPECT_FALSE(run_line(chain));
    EXPECT_EQ(value_of("A0"), 301);
}

// "set" with no options is valid and gives no message. After that, each option word changes its
// setting.
TEST_F(GrammarTest, SetOptions) {
    EXPECT_FALSE(run_line("set"));
    EXPECT_STREQ(last_message(), "");
    // prescale on means 0.01 and off means 1.0. tblstyle accepts a word (latex is 2) or a number.
    run_line("set !autocalc iterations = 20 bycols numeric prescale extfun !cellcur !toprow "
             "tblstyle = latex craction = 1 rowlimit = 5 collimit = 7 rndinfinity");
    EXPECT_STREQ(last_message(), "");
    EXPECT_EQ(autocalc, 0);
    EXPECT_EQ(iteration_limit, 20);
    EXPECT_EQ(calc_order, BY_COLUMNS);
    EXPECT_EQ(numeric, 1);
    EXPECT_EQ(prescale, 0.01);
    EXPECT_EQ(extfun, 1);
    EXPECT_EQ(cellcur, 0);
    EXPECT_EQ(toprow, 0);
    EXPECT_EQ(tblstyle, 2);
    EXPECT_EQ(craction, 1);
    EXPECT_EQ(rowlimit, 5);
    EXPECT_EQ(collimit, 7);
    EXPECT_EQ(rndinfinity, 1);
    // "~ auto" negates like "!", so autocalc stays 0. The option words are matched without regard
    // to case, as ITERATIONS shows.
    run_line("set ~ auto byrows !numeric !prescale !extfun cellcur toprow !rndinfinity "
             "tblstyle=9 ITERATIONS=10");
    EXPECT_EQ(autocalc, 0);
    EXPECT_EQ(calc_order, BY_ROWS);
    EXPECT_EQ(numeric, 0);
    EXPECT_EQ(prescale, 1.0);
    EXPECT_EQ(extfun, 0);
    EXPECT_EQ(cellcur, 1);
    EXPECT_EQ(toprow, 1);
    EXPECT_EQ(rndinfinity, 0);
    EXPECT_EQ(tblstyle, 9);
    EXPECT_EQ(iteration_limit, 10);
    const struct {
        const char *word;
        int style;
    } styles[] = {{"tbl", 1}, {"LaTeX", 2}, {"tex", 3}, {"slatex", 4}, {"frame", 5}};
    for (auto &s : styles) {
        run_line(std::string("set tblstyle = ") + s.word);
        EXPECT_EQ(tblstyle, s.style) << s.word;
    }
    // An iteration count of 0 is raised to 1 and a message is shown. The autocalc in the same line
    // still takes effect.
    run_line("set autocalc iterations = 0");
    EXPECT_EQ(autocalc, 1);
    EXPECT_EQ(iteration_limit, 1);
    EXPECT_STREQ(last_message(), "iteration count must be at least 1");
}

TEST_F(GrammarTest, CellCommands) {
    // let on a range sets only its top-left cell, so C3 gets no value.
    run_line("let B2:C3 = 4");
    EXPECT_EQ(value_of("B2"), 4);
    EXPECT_EQ(cell_named("C3")->flags & HAS_VALUE, 0);
    run_line("leftstring A5 = \"left\"");
    run_line("label A6 = \"mid\" # \"dle\"");
    EXPECT_STREQ(label_of("A5"), "left");
    EXPECT_STREQ(label_of("A6"), "middle");
    EXPECT_TRUE(cell_named("A5")->flags & FLUSH_LEFT);
    run_line("goto C7");
    EXPECT_EQ(cursor_row, 7);
    EXPECT_EQ(cursor_col, 2);
    run_line("copy D2:D2 B2");
    EXPECT_EQ(value_of("D2"), 4);
    // fill starts at 1 and adds -0.5 per cell, so E3 = 1 + 3 × (-0.5) = -0.5.
    run_line("fill E0:E3 1 -0.5");
    EXPECT_EQ(value_of("E3"), -0.5);
    // The three numbers set the width, the precision and the format kind of column index 1, which
    // is B.
    run_line("format B 12 3 1");
    EXPECT_EQ(column_width[1], 12);
    EXPECT_EQ(column_precision[1], 3);
    EXPECT_EQ(column_format_kind[1], 1);
    run_line("hide 4");
    EXPECT_TRUE(row_hidden[4]);
    run_line("show 4:4");
    EXPECT_FALSE(row_hidden[4]);
}

TEST_F(GrammarTest, CommandsWithoutRangeUseTheAnchorRectangle) {
    run_line("let A1 = 1");
    run_line("let B2 = 2");
    run_line("let C3 = 3");
    // With the anchor at row 2, column 1 (B2) and the cursor at row 1, column 0 (A1), the implied
    // rectangle is A1:B2. erase clears it and leaves C3 alone.
    range_anchor_row = 2;
    range_anchor_col = 1;
    cursor_row = 1;
    cursor_col = 0;
    run_line("erase");
    EXPECT_EQ(cell_named("A1")->flags & HAS_VALUE, 0);
    EXPECT_EQ(cell_named("B2")->flags & HAS_VALUE, 0);
    EXPECT_EQ(value_of("C3"), 3);
    // define without a reference: one cell when anchor and cursor meet, else a range.
    run_line("define \"area\" ");
    // Moving the anchor onto the cursor's cell makes the implied rectangle the single cell A1, so
    // "spot" is a cell name, not a range.
    range_anchor_row = 1;
    range_anchor_col = 0;
    cursor_row = 1;
    run_line("define \"spot\"");
    const named_range *area = find_name("area", 4), *spot = find_name("spot", 4);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(spot, nullptr);
    EXPECT_TRUE(area->is_range);
    EXPECT_EQ(area->from.target, cell_named("A1"));
    EXPECT_EQ(area->to.target, cell_named("B2"));
    EXPECT_FALSE(spot->is_range);
    EXPECT_EQ(spot->from.target, cell_named("A1"));
    EXPECT_EQ(spot->to.target, spot->from.target);
}

TEST_F(GrammarTest, NameArgumentFromALabel) {
    run_line("label A5 = \"total\"");
    // When the name argument is a cell reference, define takes the name from that cell's label,
    // "total".
    run_line("define A5 B7");
    parse_error_shown = false;
    run_line("let A0 = total*2");
    EXPECT_EQ(shape(cell_named("A0")->expression), "(* B7 2)");
}

// Every form written back by the decompiler reads back into the same tree.
TEST_F(GrammarTest, DecompiledFormulasReadBack) {
    const char *formulas[] = {
        "A1+A2*A3^A4",
        "(A1-A2)-(A3-A4)",
        "A1-(A2-A3)",
        "-A1^2",
        "A1^(A2^A3)",
        "(A1<A2)<A3",
        "A1<(A2<A3)",
        "A1<=A2",
        "A1>=A2",
        "A1!=A2",
        "A1?A2:A3?A4:A5",
        "A1?(A2?A3:A4):A5",
        "~(A1&A2)|A3",
        "fixed $A$1",
        "@if(A1,\"a\",\"b\")",
        "@max(A1,A2,3)",
        "@max(B1:B4)",
        "@vlookup(A1,B1:C4,2)",
        "@pmt(A1,0.1,12)",
        "A1#\"x\\\"y\"",
        "@sum(A1:B2)/@count(A1:B2)",
        "0.1+A1",
        "A1*3.141592653589793",
        "A1/3",
    };
    for (const char *f : formulas) {
        std::string want = tree_of(f);
        // Starting the edit line empty at position 0, append_cell_formula writes the formula of
        // row 0, column 25 (Z0) as text. The text is then parsed again, and the two trees must
        // match.
        edit_pos = 0;
        input_line[0] = '\0';
        append_cell_formula(0, 25);
        std::string text = input_line;
        EXPECT_EQ(tree_of(text), want) << f << " written as " << text;
    }
}

} // namespace

// A line is parsed from its own text, however long; a line of more operators than a tree can
// safely be built from is refused whole, before any of it runs. Operators inside a string do
// not count.
TEST(Grammar, LongLinesAndTheOperatorLimit) {
    // Builds n copies of "+1", so each term adds one operator and one to the sum.
    auto terms = [](int n) {
        std::string text;
        for (int i = 0; i < n; i++)
            text += "+1";
        return text;
    };
    const struct {
        std::string line;
        double a0;
        const char *message;
        bool failed;
    } cases[] = {
        {"let A0 = 7" + terms(5000), 5007, "", false},
        {"let A0 = 7" + terms(MAX_LINE_OPERATORS), 0, "Too many operators in one line", true},
        {"label A1 = \"" + terms(MAX_LINE_OPERATORS) + "\"", 0, "", false},
    };
    for (const auto &k : cases) {
        fresh_sheet();
        clear_message();
        // parse_text returns 0 in every case, including the refused one; the refusal shows in
        // last_line_failed and in the message.
        EXPECT_EQ(parse_text(k.line.c_str()), 0);
        EXPECT_EQ(last_line_failed, k.failed) << k.line.substr(0, 20);
        recalc_all();
        EXPECT_EQ(value_of("A0"), k.a0) << k.line.substr(0, 20);
        EXPECT_STREQ(last_message(), k.message) << k.line.substr(0, 20);
    }
    // The operators inside the string are not counted, so the label keeps all 2 ×
    // MAX_LINE_OPERATORS characters.
    EXPECT_EQ(strlen(label_of("A1")), 2u * MAX_LINE_OPERATORS);

    // Refused in a file, the line is the file's alone: the merge that read it goes on, and the
    // cells of the lines after it stay in the sheet that is saved.
    fresh_sheet();
    scratch_dir dir;
    std::string file = dir / "many.dat";
    // The middle line holds too many operators; the lines before and after it are ordinary.
    spit(file, "let C5 = 3\nlet A1 = 7" + terms(MAX_LINE_OPERATORS) + "\nlet D7 = 4\n");
    EXPECT_FALSE(run_line("merge \"" + file + "\""));
    // The merge line itself succeeds. Only the file's own line is refused.
    EXPECT_FALSE(last_line_failed);
    // The used area comes from C5 and D7: row 7 from D7, and column 3 from D7.
    EXPECT_EQ(max_used_row, 7);
    EXPECT_EQ(max_used_col, 3);
    EXPECT_EQ(value_of("D7"), 4);
}
