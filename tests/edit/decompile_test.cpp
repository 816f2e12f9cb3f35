// Formulas and cells printed back as command lines, and read back into equal trees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "edit/cell_commands.h"
#include "edit/decompile.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "recalc/recalc.h"
#include "support/sheet.h"

namespace {

// References match only when they name the same cell record and carry the same fixed marks, so a $
// lost or gained in printing fails the comparison.
bool same_ref(const cell_ref &a, const cell_ref &b) {
    return a.target == b.target && a.fixed == b.fixed;
}

// Two nulls match, but a null never matches a node. Range nodes compare only their two corners,
// and leaves compare by number, text or reference. Every other operator compares both children in
// order, so a change of grouping or of operand order makes the trees differ.
bool same_tree(const expr_node *a, const expr_node *b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->op != b->op) return false;
    if (is_range_op(a->op))
        return same_ref(range_of(a).from, range_of(b).from) &&
               same_ref(range_of(a).to, range_of(b).to);
    switch (a->op) {
    // Numbers compare with ==, so a printed constant must read back to exactly the same double,
    // not merely a near one.
    case OP_NUMBER: return a->number == b->number;
    // Strings compare by their characters, since the two trees hold separate copies of the text.
    case OP_STRING: return strcmp(a->text, b->text) == 0;
    case OP_REF: return same_ref(reference_of(a), reference_of(b));
    default: return same_tree(a->left(), b->left()) && same_tree(a->right(), b->right());
    }
}

// Wraps exact_number_text into a std::string; 64 bytes hold any double written in exponent form,
// such as 5e-324 or -1.7976931348623157e+308.
std::string number_text(double v) {
    char buf[64];
    exact_number_text(buf, sizeof buf, v);
    return buf;
}

} // namespace

// Column numbers start at 0. One letter covers 0 to 25, and two letters start at 26 ("AA"). The
// last, "ZZ", is 26 + 26*26 - 1 = 701.
TEST(ColumnName, OneAndTwoLetters) {
    const struct {
        int column;
        const char *name;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}};
    for (const auto &c : cases)
        EXPECT_STREQ(column_name(c.column), c.name) << c.column;
}

// The text is the shortest decimal that reads back to the same double. 0.1 stays "0.1" though the
// double is not exactly a tenth, while 0.1+0.2 needs seventeen digits to differ from 0.3. The loop
// checks the round trip through strtod down to the smallest subnormal, 5e-324.
TEST(NumberText, ShortestTextThatReadsBack) {
    EXPECT_EQ(number_text(100000), "100000");
    EXPECT_EQ(number_text(0.1), "0.1");
    EXPECT_EQ(number_text(-2.5), "-2.5");
    EXPECT_EQ(number_text(1e23), "1e+23");
    EXPECT_EQ(number_text(3.141592653589793), "3.141592653589793");
    EXPECT_EQ(number_text(1.0 / 3), "0.3333333333333333");
    EXPECT_EQ(number_text(0.1 + 0.2), "0.30000000000000004");
    for (double v : {0.1 + 0.2, 1.0 / 3, 2.0 / 3, 1e-300, 123456789.123456789, 5e-324}) {
        std::string t = number_text(v);
        EXPECT_EQ(strtod(t.c_str(), nullptr), v) << t;
    }
}

// Each formula prints as expected, and the printed text parses into an equal tree.
TEST(Decompile, PrintsFormulasThatReadBack) {
    // Each case gives the command, the formula as typed, and the text expected when printed. <=,
    // >= and <> (or !=) are printed as a ~ of the opposite comparison. @pi prints as its number.
    // Only needed parentheses stay, so (B1-2)-3 loses them while B1^(3^2) keeps them. The
    // lookup-style functions print ", " between arguments, and the rest print a bare comma.
    const struct {
        const char *command, *typed, *printed;
    } cases[] = {
        {"let", "(B1+2)*3", "(B1+2)*3"},
        {"let", "B1+2*3", "B1+2*3"},
        {"let", "B1-(2-3)", "B1-(2-3)"},
        {"let", "(B1-2)-3", "B1-2-3"},
        {"let", "B1^3^2", "B1^3^2"},
        {"let", "B1^(3^2)", "B1^(3^2)"},
        {"let", "B1<=C1", "~(B1>C1)"},
        {"let", "B1>=C1", "~(B1<C1)"},
        {"let", "B1<>C1", "~(B1=C1)"},
        {"let", "B1!=C1", "~(B1=C1)"},
        {"let", "(B1<2)<3", "(B1<2)<3"},
        {"let", "$B1=C$0", "$B1=C$0"},
        {"let", "B1<\"x\"", "B1<\"x\""},
        {"let", "@upper(B1)>=\"B\"", "~(@upper(B1)<\"B\")"},
        {"let", "B1#\"s\"<>C1", "~(B1#\"s\"=C1)"},
        {"let", "B1<(2<3)", "B1<(2<3)"},
        {"let", "B1?2:C1?3:4", "B1?2:C1?3:4"},
        {"let", "B1?2:(C1?3:4)", "B1?2:(C1?3:4)"},
        {"let", "B1|C1&~D1", "B1|C1&~D1"},
        {"let", "(B1|C1)&D1", "(B1|C1)&D1"},
        {"let", "-(B1+1)", "-(B1+1)"},
        {"let", "~(B1=2)", "~(B1=2)"},
        {"let", "-B1^2", "-B1^2"},
        {"let", "$B$1+$B1+B$1+B1", "$B$1+$B1+B$1+B1"},
        {"let", "fixed B1+C1", "fixed B1+C1"},
        {"let", "fixed (B1+C1)", "fixed (B1+C1)"},
        {"let", "B1%3/2*4", "B1%3/2*4"},
        {"let", "@index(B1,C1:D9)", "@index(B1, C1:D9)"},
        {"let", "@lookup(B1,C1:C9)", "@lookup(B1, C1:C9)"},
        {"label", "@stindex(B1,D1:D3)", "@stindex(B1, D1:D3)"},
        {"let", "@vlookup(B1,C1:D9,2)", "@vlookup(B1,C1:D9,2)"},
        {"let", "@hlookup(B1,C1:D9,2)", "@hlookup(B1,C1:D9,2)"},
        {"let", "@max(B1,2,3)", "@max(B1,2,3)"},
        {"let", "@min(B1,2)", "@min(B1,2)"},
        {"let", "@max(B1:B9)", "@max(B1:B9)"},
        {"let", "@sum(B1:$C$3)+@prod(B1:B2)+@avg(B1:B2)", "@sum(B1:$C$3)+@prod(B1:B2)+@avg(B1:B2)"},
        {"let", "@count(B1:B2)+@stddev(B1:B2)+@min(B1:B2)",
         "@count(B1:B2)+@stddev(B1:B2)+@min(B1:B2)"},
        {"let", "@pv(B1,2,3)+@fv(1,B1,3)+@pmt(1,2,B1)", "@pv(B1,2,3)+@fv(1,B1,3)+@pmt(1,2,B1)"},
        {"let", "@if(B1,2,3)+@dts(B1,2,3)+@tts(1,2,B1)", "@if(B1,2,3)+@dts(B1,2,3)+@tts(1,2,B1)"},
        {"let", "@sqrt(B1)+@abs(-B1)+@round(B1,2)+@atan2(B1,1)",
         "@sqrt(B1)+@abs(-B1)+@round(B1,2)+@atan2(B1,1)"},
        {"let", "@now+@myrow+@mycol", "@now+@myrow+@mycol"},
        {"let", "@pi*B1", "3.141592653589793*B1"},
        {"let", "0.1*B1+1e23", "0.1*B1+1e+23"},
        {"let", "@nval(\"B\",B1)+@ston(\"12\")", "@nval(\"B\",B1)+@ston(\"12\")"},
        {"label", "B1#\"x\"", "B1#\"x\""},
        {"label", "@upper(B1)#@substr(B1,1,2)#@coltoa(3)", "@upper(B1)#@substr(B1,1,2)#@coltoa(3)"},
        {"label", "@if(B1,\"a\",\"b\")#@fmt(\"%g\",B1)", "@if(B1,\"a\",\"b\")#@fmt(\"%g\",B1)"},
        {"label", "B1?\"a\":\"b\"", "B1?\"a\":\"b\""},
        {"label", "\"a\\\"b\"#B1", "\"a\\\"b\"#B1"},
        {"let", "@acos(B1)+@asin(B1)+@atan(B1)+@ceil(B1)+@cos(B1)+@exp(B1)+@fabs(B1)",
         "@acos(B1)+@asin(B1)+@atan(B1)+@ceil(B1)+@cos(B1)+@exp(B1)+@fabs(B1)"},
        {"let", "@floor(B1)+@ln(B1)+@log(B1)+@sin(B1)+@tan(B1)+@dtr(B1)+@rtd(B1)+@rnd(B1)",
         "@floor(B1)+@ln(B1)+@log(B1)+@sin(B1)+@tan(B1)+@dtr(B1)+@rtd(B1)+@rnd(B1)"},
        {"let", "@hour(B1)+@minute(B1)+@second(B1)+@month(B1)+@day(B1)+@year(B1)",
         "@hour(B1)+@minute(B1)+@second(B1)+@month(B1)+@day(B1)+@year(B1)"},
        {"let", "@hypot(B1,2)+@pow(B1,2)+@eqs(B1,\"x\")+@numiter",
         "@hypot(B1,2)+@pow(B1,2)+@eqs(B1,\"x\")+@numiter"},
        {"label", "@date(B1)#@lower(B1)#@capital(B1)#@sval(\"B\",1)#@ext(\"echo\",B1)",
         "@date(B1)#@lower(B1)#@capital(B1)#@sval(\"B\",1)#@ext(\"echo\",B1)"},
    };
    // Each case starts on a fresh sheet, so names and cells from earlier cases cannot change how a
    // formula prints.
    for (const auto &c : cases) {
        fresh_sheet();
        std::string first = std::string(c.command) + " Z0 = " + c.typed;
        run_line(first);
        // Stops at the first case whose typed text gives no expression, since the printing and
        // reading checks below would have nothing to work on.
        ASSERT_NE(cell_named("Z0")->expression, nullptr) << first;
        std::string printed = formula_of("Z0");
        EXPECT_EQ(printed, c.printed) << first;
        // The printed text is entered with the same command, so a label formula is read back as a
        // string expression, as it was first entered.
        run_line(std::string(c.command) + " Z1 = " + printed);
        // Trees are compared rather than printed text, so a printer that hid a difference in
        // grouping or in $ marks would still fail here.
        EXPECT_TRUE(same_tree(cell_named("Z0")->expression, cell_named("Z1")->expression))
            << printed;
    }
}

// A reference or range whose target cells carry a defined name prints as the name. $B$1:C$2 prints
// as block, though block was defined without $ marks. B1:C1 and B4 have no name and print as
// cells.
TEST(Decompile, NamesStandForTheirCells) {
    fresh_sheet();
    run_line("define \"rate\" B3");
    run_line("define \"block\" B1:C2");
    run_line("let A0 = rate*2+@sum($B$1:C$2)+@sum(B1:C1)+B4");
    EXPECT_EQ(formula_of("A0"), "rate*2+@sum(block)+@sum(B1:C1)+B4");
}

// The tree is built by hand: a left-leaning chain of 400 additions, far longer than an input line
// can hold.
TEST(Decompile, LongFormulaIsCutAtTheEndOfTheLine) {
    fresh_sheet();
    // Flags 0 print as B1. COL_FIXED on the other operands prints a $ before the column only, as
    // in $AB1000.
    expr_node *e = new_ref_node(OP_REF, cell_ref{0, cell_named("B1")});
    for (int i = 0; i < 400; i++)
        e = new_node(OP_ADD, e, new_ref_node(OP_REF, cell_ref{COL_FIXED, cell_named("AB1000")}));
    // The tree is set straight on the cell, so no parser limit on line length applies.
    cell_named("A0")->expression = e;
    std::string text = formula_of("A0");
    // The text stops one short of INPUT_LINE_SIZE, leaving room for the terminating null. Its
    // first characters show the leftmost operand printed first.
    EXPECT_EQ(text.size(), static_cast<size_t>(INPUT_LINE_SIZE - 1));
    EXPECT_EQ(text.substr(0, 12), "B1+$AB1000+$");
}

// A formula written into a buffer of the caller's is cut to that buffer, and the command line
// being edited keeps its text and its cursor.
TEST(Decompile, FormulaIntoCallersBufferLeavesTheCommandLineAlone) {
    // input_line and edit_pos are given known values below, so the test can check that filling a
    // caller's buffer does not touch them.
    fresh_sheet();
    run_line("let A0 = B1+C2*3");
    snprintf(input_line, INPUT_LINE_SIZE, "let D4 = 7");
    edit_pos = 4;
    // A 6-byte buffer holds five characters and a null, so "B1+C2*3" is cut to "B1+C2".
    char whole[64], cut[6];
    cell_formula_into(whole, sizeof whole, 0, 0);
    cell_formula_into(cut, sizeof cut, 0, 0);
    EXPECT_STREQ(whole, "B1+C2*3");
    EXPECT_STREQ(cut, "B1+C2");
    EXPECT_STREQ(input_line, "let D4 = 7");
    EXPECT_EQ(edit_pos, 4);
    // The next line built for the command line goes there again.
    edit_value_line(0, 0);
    EXPECT_STREQ(input_line, "let A0 = B1+C2*3");
}

// edit_value_line takes the row first and then the column, and leaves edit_pos at the end of the
// line it builds.
TEST(CellLines, ValueLine) {
    fresh_sheet();
    run_line("let A0 = 5");
    edit_value_line(0, 0);
    EXPECT_STREQ(input_line, "let A0 = 5");
    EXPECT_EQ(edit_pos, static_cast<int>(strlen(input_line)));

    run_line("let B2 = A1+1");
    // Row 2, column 1 is B2. The line gives the formula, not its value.
    edit_value_line(2, 1);
    EXPECT_STREQ(input_line, "let B2 = A1+1");

    // A value that fifteen digits do not represent is written so that it reads back.
    run_line("let C0 = A1+1/3");
    // A1 is empty, so C0 is worth 1/3. The value command then drops the formula and keeps only
    // that number.
    recalc_all();
    run_line("value C0");
    EXPECT_EQ(cell_named("C0")->expression, nullptr);
    edit_value_line(0, 2);
    EXPECT_STREQ(input_line, "let C0 = 0.3333333333333333");
}

// Values without digits (a logarithm of 0, a square root of -1) are written as text that reads
// back to the same value, with no message, rather than as a word the lexer refuses.
TEST(CellLines, ValueLineOfInfinityAndNotANumberReadsBack) {
    // A2 holds NaN, so its check below uses isnan, because NaN never equals itself.
    fresh_sheet();
    // Values a formula left behind (a failing constant keeps its formula, so these are set).
    const double values[] = {-HUGE_VAL, HUGE_VAL, std::nan("")};
    // Rows 0 to 2 of column A get -inf, +inf and NaN, set straight on the cells with HAS_VALUE.
    for (int row = 0; row <= 2; row++) {
        cell *c = cell_at(row, 0);
        c->value = values[row];
        c->flags |= HAS_VALUE;
    }
    for (int row = 0; row <= 2; row++) {
        edit_value_line(row, 0);
        std::string line = input_line;
        // The first 'A' on the line is the cell name after "let ", so the line now writes to
        // column B of the same row.
        line.replace(line.find('A'), 1, "B");
        clear_message();
        run_line(line);
        cell *written = cell_if_any(row, 0), *read = cell_if_any(row, 1);
        ASSERT_NE(read, nullptr) << line;
        EXPECT_STREQ(last_message(), "") << line;
        if (std::isnan(written->value))
            EXPECT_TRUE(std::isnan(read->value)) << line;
        else
            EXPECT_EQ(read->value, written->value) << line;
        // The written text must read back as a plain value, not as a formula that works out the
        // value.
        EXPECT_EQ(read->expression, nullptr) << line;
    }
}

TEST(CellLines, TextLineByAlignment) {
    const struct {
        const char *command, *line;
    } cases[] = {
        {"label A0 = \"x\"", "label A0 = \"x\""},
        {"leftstring A0 = \"x y\"", "leftstring A0 = \"x y\""},
        {"rightstring A0 = \"x\"", "rightstring A0 = \"x\""},
        {"label A0 = B0#\"x\"", "label A0 = B0#\"x\""},
        {"leftstring A0 = B0#\"x\"", "leftstring A0 = B0#\"x\""},
    };
    // Each command is rebuilt word for word, so the alignment keyword (label, leftstring,
    // rightstring) and any string formula come back unchanged.
    for (const auto &c : cases) {
        fresh_sheet();
        run_line(c.command);
        edit_text_line(0, 0);
        EXPECT_STREQ(input_line, c.line) << c.command;
        EXPECT_EQ(edit_pos, static_cast<int>(strlen(input_line)));
    }
    // Without text the line stops after the opening quote, ready for typing.
    fresh_sheet();
    run_line("let A0 = 1");
    edit_text_line(0, 0);
    EXPECT_STREQ(input_line, "rightstring A0 = \"");
}

// Labels that a string literal cannot hold (a double quote without a backslash before it, a
// backslash at the end), as formulas and the value command can leave them, are written so
// that the line reads back to the same label; other labels stay one literal.
TEST(CellLines, TextLineOfAnyLabelReadsBack) {
    // The labels are, in order: a quoted word inside text, a lone quote, two quotes, a trailing
    // backslash, two trailing backslashes, a quote then a backslash, and a backslash-quote pair.
    const char *const labels[] = {"say \"hi\"", "\"", "\"\"", "a\\", "a\\\\", "x\"\\", "a\\\"b"};
    for (const char *text : labels) {
        fresh_sheet();
        set_label(cell_named("A0"), text, alignment::left);
        edit_text_line(0, 0);
        std::string line = input_line;
        // Rewriting the target to B0 lets the line be run without overwriting A0, so the two cells
        // can be compared.
        line.replace(line.find("A0"), 2, "B0");
        clear_message();
        run_line(line);
        EXPECT_STREQ(last_message(), "") << line;
        ASSERT_NE(label_of("B0"), nullptr) << line;
        EXPECT_STREQ(label_of("B0"), text) << line;
        EXPECT_EQ(cell_named("B0")->expression, nullptr) << line;
    }
    fresh_sheet();
    // A backslash already before the quote lets the label stand as one literal, so the line holds
    // it exactly as stored.
    set_label(cell_named("A0"), "a\\\"b", alignment::left);
    edit_text_line(0, 0);
    EXPECT_STREQ(input_line, "leftstring A0 = \"a\\\"b\"");
}

// Without a format on the cell, both input_line and edit_pos are left as they were.
TEST(CellLines, FormatLineOnlyWithAFormat) {
    fresh_sheet();
    run_line("fmt B1 \"#,0.00\"");
    edit_format_line(1, 1);
    EXPECT_STREQ(input_line, "fmt B1 \"#,0.00\"");
    snprintf(input_line, sizeof input_line, "untouched");
    edit_pos = 3;
    edit_format_line(0, 0);
    EXPECT_STREQ(input_line, "untouched");
    EXPECT_EQ(edit_pos, 3);
}

TEST(CellLines, NamedCellUsesItsName) {
    fresh_sheet();
    run_line("define \"total\" C4");
    run_line("let C4 = 7");
    edit_value_line(4, 2);
    // A named cell is written by its name even as the target of the command.
    EXPECT_STREQ(input_line, "let total = 7");
}

// A cell and a one-cell range can carry names of both kinds: a reference is shown by the
// newest cell name and a range by the newest range name, whichever was defined last.
TEST(Decompile, NamesOfTheRightKindWhateverTheirAge) {
    // C4 has a cell name and a range name. The plain reference prints with the cell name even
    // though the range name is newer.
    fresh_sheet();
    run_line("define \"pts\" C4");
    run_line("define \"spot\" C4:C4");
    run_line("let A0 = C4+1");
    EXPECT_EQ(formula_of("A0"), "pts+1");
    run_line("define \"one\" C5:C5");
    // Here the range name is older and the cell name newer. Each still prints where it fits its
    // kind: one for the range, cel for the reference.
    run_line("define \"cel\" C5");
    run_line("let A1 = @sum(C5:C5)+C5");
    EXPECT_EQ(formula_of("A1"), "@sum(one)+cel");
}
