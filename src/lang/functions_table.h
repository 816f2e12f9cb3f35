// The functions of formulas, one row each: the word written after "@", the operator code of the
// node the parser builds, the form of its arguments, whether it gives text, the plain library
// function that computes it (for one-argument math functions) and its lines on the help screens.
// The lexer finds function words here, the grammar builds nodes by the form, the decompiler
// writes nodes back by their code, the evaluator calls the math functions and the help screens
// show the lines.
//
// To add a function:
//   1. give it an operator code in model/expr.h, after the last function code (the check there
//      names the last one);
//   2. add one row to the table in functions_table.cpp with its word, code and form; a
//      one-argument function of a double computed by a library call names that call in the row
//      and needs nothing else;
//   3. otherwise evaluate its code in eval/numeric.cpp (numbers) or eval/strings.cpp (text);
//   4. write its help line in the row, at the place among the rows of its help screen where it
//      is to be shown (a row without lines is described on the line of a row above it);
//   5. end the row with VOLATILE when its result can change with no cell it names changing
//      (the clock, a program, the sweep, the cell being evaluated, cells found as it runs):
//      every recalculation then evaluates the formulas that call it.
// A form that no existing function has also needs its rule in the grammar and its layout in the
// decompiler.
#pragma once

// How a function's arguments are written and where they hang in its node.
enum function_form : int {
    FORM_CONSTANT,      // @pi or pi: a number node, no code of its own
    FORM_NONE,          // @now: no operands
    FORM_ONE,           // @f(e): right
    FORM_TWO,           // @f(e1,e2): left, right
    FORM_THREE,         // @f(e1,e2,e3): left, then a pair node (e2, e3) on the right
    FORM_THREE_ALT,     // as FORM_THREE with an alternative node (":") on the right
    FORM_RANGE,         // @f(r): a range node of its own code
    FORM_RANGE_OR_LIST, // @f(r) as FORM_RANGE, or @f(e1,e2,...) as the row of FORM_LIST
    FORM_LIST,          // the list node of a FORM_RANGE_OR_LIST word, a row of the same word
    FORM_VALUE_RANGE,   // @f(e,r): left e, right the range node of the code plus OP_RANGE
    FORM_VALUE_RANGE_N, // @f(e,r,n): left a pair (e, n), right the range node as above
};

// The help screens that list functions.
enum function_help : int {
    HELP_NONE,
    HELP_RANGE,
    HELP_NUMERIC,
    HELP_STRING,
    HELP_FINANCIAL,
    HELP_DATE,
};

constexpr int FUNCTION_HELP_LINES = 4;

struct function_info {
    const char *word; // lower case, as the decompiler writes it
    int op;           // 0 for FORM_CONSTANT
    function_form form;
    bool gives_text;                       // the function stands for a string
    double (*math)(double);                // the library call of a plain one-argument math function
    function_help screen;                  // where its lines are shown
    const char *help[FUNCTION_HELP_LINES]; // its lines, as many as it has
    bool is_volatile = false;              // evaluated by every recalculation
};
constexpr bool VOLATILE = true;

extern const function_info function_table[];
extern const int function_count;

// The first row of a word: two-letter words in lower case only, longer ones in any case (the
// 0x20 and 0x80 bits of each byte are ignored). Rows of FORM_LIST are never found by word.
const function_info *function_by_word(const char *word, int length);
// The row of an operator code; null for any code that is no function.
const function_info *function_by_op(int op);
// The code of the list node of a FORM_RANGE_OR_LIST function's range code.
int list_form_op(int range_op);
