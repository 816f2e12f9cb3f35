// The function table: every row is read by the parser in its form and written back by the
// decompiler in the same words; words are found with the case rules of the lexer; codes lead
// back to their rows.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "lang/functions_table.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/host.h"
#include "recalc/recalc.h"
#include "sheet/lexer.h"
#include "sheet/parse.h"
#include "support/sheet.h"

namespace {

// A call of the function in its form, as the decompiler writes it.
std::string call_text(const function_info &f) {
    std::string at = std::string("@") + f.word;
    switch (f.form) {
    case FORM_CONSTANT:
    case FORM_NONE: return at;
    case FORM_ONE: return at + "(A1)";
    case FORM_TWO: return at + "(A1,B2)";
    case FORM_THREE:
    case FORM_THREE_ALT:
    case FORM_LIST: return at + "(A1,B2,C3)";
    case FORM_RANGE:
    case FORM_RANGE_OR_LIST: return at + "(A1:B2)";
    case FORM_VALUE_RANGE: return at + "(A1, B1:B4)";
    case FORM_VALUE_RANGE_N: return at + "(A1,B1:C4,2)";
    }
    return at;
}

class FunctionTable : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_sheet();
        parse_error_shown = false;
        clear_message();
    }
};

TEST_F(FunctionTable, EveryFunctionReadsAndWritesBackInItsForm) {
    for (int i = 0; i < function_count; i++) {
        const function_info &f = function_table[i];
        if (f.form == FORM_CONSTANT) continue;
        std::string text = call_text(f);
        std::string command = f.gives_text ? "label" : "let";
        run_line(command + " D9 = " + text);
        const expr_node *e = cell_named("D9")->expression;
        ASSERT_NE(e, nullptr) << text;
        EXPECT_EQ(e->op, f.op) << text;
        EXPECT_EQ(formula_of("D9"), text);
        run_line("erase D9");
    }
}

TEST_F(FunctionTable, PiIsANumberWithOrWithoutTheMark) {
    run_line("let A1 = 1");
    run_line("let A0 = A1 + @pi + pi");
    recalc_all();
    EXPECT_DOUBLE_EQ(value_of("A0"), 1 + 2 * 3.141592653589793);
    EXPECT_EQ(formula_of("A0"), "A1+3.141592653589793+3.141592653589793");
}

TEST_F(FunctionTable, WordsFollowTheCaseRulesOfTheLexer) {
    struct {
        const char *word;
        int op; // 0: no function
        function_form form;
    } cases[] = {
        {"sum", OP_SUM, FORM_RANGE},
        {"SUM", OP_SUM, FORM_RANGE},
        {"sUm", OP_SUM, FORM_RANGE},
        {"atan2", OP_ATAN2, FORM_TWO},
        {"ATAN2", OP_ATAN2, FORM_TWO},
        // The two-letter words are lower case only.
        {"ln", OP_LN, FORM_ONE},
        {"LN", 0, FORM_ONE},
        {"Ln", 0, FORM_ONE},
        {"if", OP_IF, FORM_THREE},
        {"If", 0, FORM_ONE},
        {"pv", OP_PV, FORM_THREE_ALT},
        {"fV", 0, FORM_ONE},
        {"pi", 0, FORM_CONSTANT},
        // A word written with a range or a list finds its range row.
        {"max", OP_RMAX, FORM_RANGE_OR_LIST},
        {"MIN", OP_RMIN, FORM_RANGE_OR_LIST},
        {"summ", 0, FORM_ONE},
        {"su", 0, FORM_ONE},
        {"let", 0, FORM_ONE},
    };
    for (auto &c : cases) {
        const function_info *f = function_by_word(c.word, static_cast<int>(strlen(c.word)));
        bool found = c.op != 0 || c.form == FORM_CONSTANT;
        ASSERT_EQ(f != nullptr, found) << c.word;
        if (!found) continue;
        EXPECT_EQ(f->op, c.op) << c.word;
        EXPECT_EQ(f->form, c.form) << c.word;
    }
    // Words of three letters or more are keywords in any case and so never defined names.
    EXPECT_TRUE(is_expression_word("Capital", 7));
    EXPECT_FALSE(is_expression_word("ln", 2));
}

TEST_F(FunctionTable, CodesLeadToTheirRows) {
    for (int i = 0; i < function_count; i++) {
        const function_info &f = function_table[i];
        if (f.form == FORM_CONSTANT) continue;
        ASSERT_NE(function_by_op(f.op), nullptr) << f.word;
        EXPECT_EQ(function_by_op(f.op), &f) << f.word << ": one row per code";
    }
    for (int op :
         std::initializer_list<int>{0, -1, OP_ADD, OP_NUMBER, OP_REF, OP_INDEX | OP_RANGE, 100000})
        EXPECT_EQ(function_by_op(op), nullptr) << op;
    EXPECT_EQ(list_form_op(OP_RMAX), OP_LMAX);
    EXPECT_EQ(list_form_op(OP_RMIN), OP_LMIN);
    EXPECT_EQ(list_form_op(OP_SUM), 0);
}

} // namespace
