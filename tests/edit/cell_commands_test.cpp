// Commands on cells and ranges: assignments, labels, erase, copy, fill, lock, fmt, value and
// the goto family.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/cell_commands.h"
#include "edit/decompile.h"
#include "edit/rowcol.h"
#include "eval/eval.h"
#include "io/datafile.h"
#include "model/alloc.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "recalc/recalc.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

bool has(const char *name, int flag) {
    return (cell_named(name)->flags & flag) != 0;
}

std::string cursor() {
    return std::string(column_name(cursor_col)) + std::to_string(cursor_row);
}

} // namespace

TEST(Let, ConstantsAreStoredAsValuesFormulasAsFormulas) {
    fresh_sheet();
    run_line("let A0 = 3+4");
    EXPECT_EQ(value_of("A0"), 7);
    EXPECT_EQ(cell_named("A0")->expression, nullptr);
    EXPECT_TRUE(has("A0", HAS_VALUE));

    run_line("let A1 = @now");
    EXPECT_NE(cell_named("A1")->expression, nullptr);

    // A constant that fails stores 0 with the error state and keeps its formula, so that a
    // saved sheet brings the error back; the same holds for a string formula.
    run_line("let A2 = 1/0");
    EXPECT_EQ(value_of("A2"), 0);
    EXPECT_EQ(cell_named("A2")->error_kind, ERROR);
    EXPECT_EQ(formula_of("A2"), "1/0");
    run_line("label B2 = @substr(\"abc\",1/0,2)");
    EXPECT_EQ(cell_named("B2")->error_kind, ERROR);
    EXPECT_TRUE(has("B2", STRING_FORMULA));
    EXPECT_EQ(formula_of("B2"), "@substr(\"abc\",1/0,2)");

    // A later good value clears the error state and the formula.
    run_line("let A2 = 2");
    EXPECT_EQ(cell_named("A2")->error_kind, NO_ERROR);
    EXPECT_EQ(cell_named("A2")->expression, nullptr);
}

TEST(Let, PrescaleAppliesToWholeTypedNumbersOnly) {
    fresh_sheet();
    run_line("set prescale");
    run_line("let A0 = 1234");
    run_line("let A1 = 12.5");
    run_line("let A2 = B0+1");
    EXPECT_DOUBLE_EQ(value_of("A0"), 12.34);
    EXPECT_EQ(value_of("A1"), 12.5);
    EXPECT_EQ(formula_of("A2"), "B0+1");
    // Numbers read from a file are stored as written.
    reading_file = 1;
    run_line("let A3 = 1234");
    reading_file = 0;
    EXPECT_EQ(value_of("A3"), 1234);
}

TEST(Let, FormulaReadFromAFileIsNotEvaluated) {
    fresh_sheet();
    run_line("let B0 = 5");
    run_line("let A0 = 1/0");
    reading_file = 1;
    run_line("let A0 = B0+1");
    reading_file = 0;
    cell *a0 = cell_named("A0");
    EXPECT_EQ(formula_of("A0"), "B0+1");
    EXPECT_EQ(a0->value, 0);
    EXPECT_EQ(a0->error_kind, ERROR);
}

TEST(Let, IllegalExpressionLeavesTheCellAsItWas) {
    fresh_sheet();
    run_line("let A0 = 5");
    run_line("let A0 = @upper(\"x\")");
    EXPECT_EQ(value_of("A0"), 5);
    EXPECT_EQ(cell_named("A0")->expression, nullptr);
    run_line("let A1 = B0+1");
    run_line("let A1 = @upper(B0)");
    EXPECT_EQ(formula_of("A1"), "B0+1");
}

TEST(Let, ConstantKeepsAStringFormula) {
    fresh_sheet();
    run_line("label A0 = B0#\"x\"");
    run_line("let A0 = 5");
    EXPECT_EQ(value_of("A0"), 5);
    EXPECT_TRUE(has("A0", STRING_FORMULA));
    EXPECT_EQ(formula_of("A0"), "B0#\"x\"");
}

TEST(Labels, CentredLabelOnANumberMovesToANeighbour) {
    const struct {
        std::vector<const char *> setup;
        const char *holder;
        int flags; // alignment flags on the holder
    } cases[] = {
        {{}, "A0", 0},                                    // left empty: right-justified there
        {{"let A0 = 1"}, "C0", FLUSH_LEFT},               // left taken, right empty
        {{"let A0 = 1", "let C0 = 2"}, "B0", FLUSH_LEFT}, // both taken: stays on the number
    };
    for (const auto &c : cases) {
        fresh_sheet();
        run_line("let B0 = 7");
        for (const char *line : c.setup)
            run_line(line);
        run_line("label B0 = \"x\"");
        ASSERT_NE(label_of(c.holder), nullptr) << c.holder;
        EXPECT_STREQ(label_of(c.holder), "x");
        EXPECT_EQ(cell_named(c.holder)->flags & (FLUSH_LEFT | CENTRED), c.flags) << c.holder;
        EXPECT_EQ(value_of("B0"), 7);
    }
    // In column A there is no left neighbour.
    fresh_sheet();
    run_line("let A0 = 1");
    run_line("label A0 = \"x\"");
    EXPECT_STREQ(label_of("B0"), "x");
}

TEST(Labels, AlignmentAndStringFormulas) {
    fresh_sheet();
    run_line("leftstring A0 = \"x\"");
    EXPECT_TRUE(has("A0", FLUSH_LEFT));
    run_line("rightstring A0 = B0#\"x\"");
    EXPECT_FALSE(has("A0", FLUSH_LEFT));
    EXPECT_FALSE(has("A0", CENTRED));
    EXPECT_TRUE(has("A0", STRING_FORMULA));
    // A constant text replaces the string formula.
    run_line("label A0 = \"y\"");
    EXPECT_FALSE(has("A0", STRING_FORMULA));
    EXPECT_EQ(cell_named("A0")->expression, nullptr);
    EXPECT_STREQ(label_of("A0"), "y");
    EXPECT_TRUE(has("A0", CENTRED));
    run_line("label A0 = \"\"");
    EXPECT_EQ(label_of("A0"), nullptr);
}

TEST(Labels, ClearCellEmptiesEverythingButTheLock) {
    fresh_sheet();
    run_line("let A0 = B0+1");
    run_line("leftstring A0 = \"t\"");
    run_line("fmt A0 \"0.0\"");
    run_line("lock A0");
    cell *a0 = cell_named("A0");
    clear_cell(a0);
    EXPECT_EQ(a0->label, nullptr);
    EXPECT_EQ(a0->expression, nullptr);
    EXPECT_EQ(cell_format(a0), nullptr);
    EXPECT_EQ(a0->value, 0);
    EXPECT_EQ(a0->flags & (HAS_VALUE | CENTRED), 0);
    EXPECT_EQ(a0->flags & (CHANGED | FLUSH_LEFT | LOCKED), CHANGED | FLUSH_LEFT | LOCKED);
    clear_cell(nullptr);
}

TEST(Copy, SingleCellSourceFillsTheDestination) {
    fresh_sheet();
    run_line("let C3 = C2+$B$1+D$2+$A3");
    run_line("copy E5:F6 C3:C3");
    EXPECT_EQ(formula_of("E5"), "E4+$B$1+F$2+$A5");
    EXPECT_EQ(formula_of("E6"), "E5+$B$1+F$2+$A6");
    EXPECT_EQ(formula_of("F6"), "F5+$B$1+G$2+$A6");
}

// A copy that does not fit in the table is refused whole: nothing is written, and the message
// says what would leave it, the copied cells or a reference they make.
TEST(Copy, ACopyThatLeavesTheTableChangesNothing) {
    const struct {
        const char *copy, *message;
    } cases[] = {
        {"copy A1048574:A1048574 B0:C2", "Nothing copied: the copy runs 1 row past row 1048575"},
        {"copy ZY0:ZY0 B0:D0", "Nothing copied: the copy runs 1 column past column ZZ"},
        {"copy A1048570:A1048575 E0",
         "Nothing copied: E0 refers to E1, which the copy would move off the table"},
        {"copy A0:A0 E0", "Nothing copied: E0 refers to D1048575, which the copy would move "
                          "off the table"},
        {"copy A0:A0 C3", "Nothing copied: C3 refers to C2, which the copy would move off the "
                          "table"},
        {"copy ZZ5:ZZ5 B5", "Nothing copied: B5 refers to C5, which the copy would move off "
                            "the table"},
    };
    // What a save of the whole sheet writes: a refused copy leaves it as it was.
    auto sheet_text = [] {
        return captured([](FILE *out) { write_data(out, 0, 0, max_used_row, max_used_col); });
    };
    for (const auto &c : cases) {
        fresh_sheet();
        run_line("let B0 = 1");
        run_line("let B1 = 2");
        run_line("let C2 = B0+B1");
        run_line("let C3 = C2+$B$1");
        run_line("let E0 = E1+D1048575+fixed A1048575");
        run_line("let B5 = C5+D4");
        run_line("let A1048575 = 9");
        run_line("let ZZ0 = 3");
        std::string before = sheet_text();
        run_line(c.copy);
        EXPECT_STREQ(last_message(), c.message) << c.copy;
        EXPECT_EQ(sheet_text(), before) << c.copy;
    }
    // Fixed references, and references that stay inside, copy to the very edge.
    fresh_sheet();
    run_line("let B0 = $A$0+A1048575+fixed B9");
    run_line("copy B1048575:B1048575 B0");
    EXPECT_STREQ(last_message(), "Nothing copied: B0 refers to A1048575, which the copy would "
                                 "move off the table");
    run_line("let B0 = $A$0+A0+fixed B9");
    forget_host_record();
    run_line("copy B1048575:B1048575 B0");
    EXPECT_TRUE(messages_shown().empty());
    EXPECT_EQ(formula_of("B1048575"), "$A$0+A1048575+fixed B9");
}

TEST(Copy, SourceShapeDecidesWhatIsWritten) {
    fresh_sheet();
    run_line("let B0 = 1");
    run_line("let B1 = B0+1");
    for (int r = 0; r < 10; r++)
        run_line("let A" + std::to_string(r) + " = 99");
    run_line("copy A0:A9 B0:B1");
    EXPECT_EQ(value_of("A0"), 1);
    EXPECT_EQ(formula_of("A1"), "A0+1");
    EXPECT_EQ(cell_if_any(2, 0), nullptr);
    EXPECT_EQ(cell_if_any(9, 0), nullptr);

    // One source row into one destination column: every destination row gets the whole row,
    // also where the copies land on the source row itself.
    fresh_sheet();
    run_line("let B0 = 1");
    run_line("let C0 = 2");
    run_line("let D0 = E0+1");
    run_line("copy A0:A5 B0:D0");
    for (int r = 0; r <= 5; r++) {
        std::string row = std::to_string(r);
        EXPECT_EQ(value_of(("A" + row).c_str()), 1) << r;
        EXPECT_EQ(value_of(("B" + row).c_str()), 2) << r;
        EXPECT_EQ(formula_of(("C" + row).c_str()), "D" + row + "+1") << r;
    }
    EXPECT_EQ(formula_of("D0"), "E0+1");
}

// Source cells inside the destination are copied as they were before the destination was
// erased, not lost with it.
TEST(Copy, SourceInsideTheDestinationIsKept) {
    // A block moved down and right by one: every source cell lands, the last one too.
    fresh_sheet();
    run_line("let A0 = 1");
    run_line("let B0 = 2");
    run_line("let A1 = 3");
    run_line("let B1 = 4");
    run_line("copy B1:B1 A0:B1");
    EXPECT_EQ(value_of("B1"), 1);
    EXPECT_EQ(value_of("C1"), 2);
    EXPECT_EQ(value_of("B2"), 3);
    EXPECT_EQ(value_of("C2"), 4);

    // A formula copied down a column that starts with it.
    fresh_sheet();
    run_line("let B0 = 10");
    run_line("let B1 = 20");
    run_line("let B2 = 30");
    run_line("let A0 = B0*2");
    run_line("copy A0:A2 A0");
    EXPECT_EQ(formula_of("A0"), "B0*2");
    EXPECT_EQ(formula_of("A1"), "B1*2");
    EXPECT_EQ(formula_of("A2"), "B2*2");
    recalc_all();
    EXPECT_EQ(value_of("A2"), 60);
}

TEST(Copy, LockedDestinationStaysAsItWas) {
    fresh_sheet();
    run_line("let A0 = 1");
    run_line("let C0 = 5");
    run_line("let C1 = 6");
    run_line("lock C0:C1");
    run_line("copy C0:C1 A0:A1");
    EXPECT_EQ(value_of("C0"), 5);
    EXPECT_EQ(value_of("C1"), 6);
    EXPECT_TRUE(has("C0", LOCKED));
}

TEST(Erase, ErasedCellsCanBePulledBackUntilTheNextErase) {
    fresh_sheet();
    run_line("let A0 = 1");
    run_line("let B0 = A0*2");
    run_line("let C0 = B0+1");
    run_line("lock A1");
    run_line("erase A0:B1");
    EXPECT_EQ(cell_if_any(0, 0), nullptr);
    EXPECT_TRUE(has("A1", LOCKED));
    // A formula that read an erased cell now reads the empty cell at its place.
    EXPECT_EQ(formula_of("C0"), "B0+1");
    EXPECT_EQ(cell_named("B0")->expression, nullptr);

    // A pull puts them back relative to the cursor.
    cursor_row = 5;
    cursor_col = 2;
    pull_cells('m');
    EXPECT_EQ(value_of("C5"), 1);
    EXPECT_EQ(formula_of("D5"), "C5*2");

    run_line("let Z0 = 7");
    run_line("erase Z0");
    cursor_row = 8;
    cursor_col = 0;
    pull_cells('m');
    EXPECT_EQ(value_of("A8"), 7);
    EXPECT_EQ(cell_if_any(8, 1), nullptr);
}

TEST(Fill, ByRowsByColumnsAndAroundLockedCells) {
    const struct {
        const char *order;
        bool lock_b0;
        double a0, b0, a1, b1;
    } cases[] = {
        {"byrows", false, 1, 2, 3, 4},
        {"bycols", false, 1, 3, 2, 4},
        {"byrows", true, 1, 0, 2, 3},
    };
    for (const auto &c : cases) {
        fresh_sheet();
        run_line(std::string("set ") + c.order);
        if (c.lock_b0) run_line("lock B0");
        run_line("fill A0:B1 1 1");
        EXPECT_EQ(value_of("A0"), c.a0) << c.order;
        EXPECT_EQ(value_of("B0"), c.b0) << c.order;
        EXPECT_EQ(value_of("A1"), c.a1) << c.order;
        EXPECT_EQ(value_of("B1"), c.b1) << c.order;
    }
    fresh_sheet();
    run_line("fill A0:A99 0 0.1");
    EXPECT_EQ(value_of("A99"), 99 * 0.1);
}

// A number put into a cell that showed ERROR no longer shows it, and the formulas that read
// the cell are no longer INVALID.
TEST(Fill, NumberOverAFailedCellClearsTheError) {
    const char *const fills[] = {"fill A0:A0 7 1", "fill A0:A1 7 0"};
    for (const char *fill : fills) {
        fresh_sheet();
        run_line("let A0 = 1/0");
        run_line("let B0 = A0+1");
        recalc_all();
        ASSERT_EQ(cell_named("A0")->error_kind, ERROR);
        run_line(fill);
        recalc_all();
        EXPECT_EQ(cell_named("A0")->error_kind, NO_ERROR) << fill;
        EXPECT_EQ(cell_named("B0")->error_kind, NO_ERROR) << fill;
        EXPECT_EQ(value_of("B0"), 8) << fill;
    }
}

TEST(Value, FormulasBecomeTheirResults) {
    fresh_sheet();
    run_line("let A0 = 3");
    run_line("let A1 = A0*2");
    run_line("label A2 = A0#\"x\"");
    run_line("let B0 = A0+1");
    run_line("lock B0");
    cell_named("A1")->value = 6;
    run_line("value A0:B2");
    EXPECT_EQ(cell_named("A1")->expression, nullptr);
    EXPECT_EQ(value_of("A1"), 6);
    EXPECT_EQ(cell_named("A2")->expression, nullptr);
    EXPECT_FALSE(has("A2", STRING_FORMULA));
    EXPECT_NE(cell_named("B0")->expression, nullptr);
    EXPECT_STREQ(last_message(), " Cell B0 is locked");
}

// The source of a copy is taken whole before anything is written, formats with the rest.
TEST(Fmt, CopiedBlockKeepsEveryFormat) {
    fresh_sheet();
    run_line("fmt A0:A99 \"0.0\"");
    run_line("fmt A50 \"#\"");
    run_line("copy B0:B99 A0:A99");
    for (int r = 0; r < 100; r++)
        EXPECT_STREQ(cell_format(cell_at(r, 1)), r == 50 ? "#" : "0.0") << r;
    run_line("copy A1:A100 A0:A99");
    EXPECT_STREQ(cell_format(cell_at(51, 0)), "#") << "a block moved onto itself";
}

TEST(Fmt, SetsAndRemovesFormatsAndSkipsLockedCells) {
    fresh_sheet();
    run_line("lock B1");
    run_line("fmt A0:B1 \"0.00\"");
    EXPECT_STREQ(cell_format(cell_named("A1")), "0.00");
    EXPECT_EQ(cell_format(cell_named("B1")), nullptr);
    EXPECT_STREQ(last_message(), "Cell B1 is locked");
    run_line("fmt A1 \"\"");
    EXPECT_EQ(cell_format(cell_named("A1")), nullptr);
    run_line("unlock B1");
    EXPECT_FALSE(has("B1", LOCKED));
}

TEST(Goto, NumberSearchWrapsAndSkipsTheStartCell) {
    fresh_sheet();
    run_line("let C2 = 5");
    goto_cell(2, 2);
    run_line("goto 5");
    EXPECT_STREQ(last_message(), "Number not found");
    EXPECT_EQ(cursor(), "C2");

    run_line("let A1 = 5");
    run_line("goto 5");
    EXPECT_EQ(cursor(), "A1");
    run_line("goto");
    EXPECT_EQ(cursor(), "C2");
    run_line("goto");
    EXPECT_EQ(cursor(), "A1");
}

TEST(Goto, ErrorStatesAndCells) {
    fresh_sheet();
    run_line("let B3 = 1/0");
    run_line("goto error");
    EXPECT_EQ(cursor(), "B3");
    run_line("goto invalid");
    EXPECT_STREQ(last_message(), "no INVALID cell found");
    run_line("goto D7");
    EXPECT_EQ(cursor(), "D7");
    cursor_row = cursor_col = 0;
    run_line("goto");
    EXPECT_EQ(cursor(), "D7");
    forget_search();
    run_line("goto");
    EXPECT_STREQ(last_message(), "Nothing to repeat");
}

TEST(Goto, TextSearchByPattern) {
    fresh_sheet();
    run_line("label B0 = \"apple\"");
    run_line("label A2 = \"banana\"");
    run_line("goto \"an+a\"");
    EXPECT_EQ(cursor(), "A2");
    run_line("goto \"^ap\"");
    EXPECT_EQ(cursor(), "B0");
    run_line("goto \"cherry\"");
    EXPECT_STREQ(last_message(), "String not found");
    EXPECT_EQ(cursor(), "B0");

    // A bad pattern shows the library's message and keeps the last search.
    run_line("goto \"^ap\"");
    run_line("goto \"[\"");
    EXPECT_STRNE(last_message(), "String not found");
    EXPECT_GT(strlen(last_message()), 0u);
    EXPECT_EQ(last_search.kind, search_kind::text);
    EXPECT_STREQ(last_search.pattern, "^ap");
    cursor_row = 2;
    run_line("goto");
    EXPECT_EQ(cursor(), "B0");
}

// The pattern syntax goto has always taken keeps its meaning: "+" and "?" repeat, "\(" "\)"
// group and "\|" separates, while "(", "|" and "{" stand for themselves, brackets hold no
// character classes and take a backslash as itself, and a repetition with nothing before it
// is itself. Each case is a pattern, a label, and whether the label matches.
TEST(Goto, PatternSyntaxKeepsItsMeaning) {
    struct {
        const char *pattern, *label;
        bool found;
    } cases[] = {
        {"an+a", "banana", true},
        {"a?b", "b", true},
        {"a|b", "a|b", true},
        {"a|b", "a", false},
        {"a\\|b", "b", true},
        {"\\(ab\\)*c", "ababc", true},
        {"(a)", "(a)", true},
        {"(a)", "a", false},
        {"a{2}", "aa", false},
        {"a{2}", "a{2}", true},
        {"x\\{2\\}", "x{2}", true},
        {"[[:alpha:]]", "x", false},
        {"x[[:alpha:]]", "x:]", true},
        {"*a", "*a", true},
        {"*a", "a", false},
        {"^*a", "*a", true},
        {"\\(*a\\)", "*a", true},
        {"a\\|*b", "*b", true},
        {"a^b", "a^b", true},
        {"a$b", "a$b", true},
        {"^ap", "apple", true},
        {"^ap", "map", false},
        {"le$", "apple", true},
        {"le$", "lemon", false},
        {"\\w+", "!x", true},
        {"\\bfoo", "a foo", true},
        {"\\bfoo", "afoo", false},
        {"[\\]", "\\", true},
        {"[a\\]x", "\\x", true},
        {"[]a]", "]", true},
        {"[^]a]", "b", true},
        {"[a-c]", "b", true},
        {"\\.", "a", false},
        {"a.c", "abc", true},
        {"a++", "aa", true},
        {"a+?", "b", true},
        {"\\n", "n", true},
        {"\\d", "1", false},
        {"\\`a", "a", true},
        {"a\\'", "a", true},
        {"caf.$", "caf\xc3\xa9", true},
        {"", "anything", true},
    };
    for (const auto &k : cases) {
        fresh_sheet();
        store_label("B3", k.label);
        search_text(velaxstrdup(k.pattern));
        EXPECT_EQ(cursor() == "B3", k.found) << k.pattern << " in " << k.label;
        EXPECT_STREQ(last_message(), k.found ? "" : "String not found") << k.pattern;
    }
    forget_search();
}

// Patterns that could take unbounded memory or time are refused, and so is what the syntax
// cannot say any more; the last search is kept.
TEST(Goto, PatternsPastTheBudgetAreRefused) {
    fresh_sheet();
    store_label("B3", "aaaa");
    run_line("goto \"a+\"");
    std::string signs = "a" + std::string(24, '+');
    struct {
        std::string pattern;
        const char *message;
    } cases[] = {
        {signs, ""}, // as many repetitions as one
        {std::string(1 << 20, 'a'), "Pattern too complex"},
        {"\\(a\\)\\1", "Back references are not supported"},
        {"[a", "Unmatched [ or [^"},
        {"a\\", "Trailing backslash"},
    };
    for (const auto &k : cases) {
        cursor_row = cursor_col = 0;
        clear_message();
        search_text(velaxstrdup(k.pattern.c_str()));
        EXPECT_STREQ(last_message(), k.message) << k.pattern.substr(0, 20);
    }
    EXPECT_STREQ(last_search.pattern, signs.c_str());
    forget_search();
}

TEST(Goto, HiddenRowsAndColumnsAreSkipped) {
    fresh_sheet();
    for (const char *name : {"A0", "B1", "A2", "A4"})
        run_line(std::string("let ") + name + " = 5");
    run_line("hide B");
    run_line("hide 0");
    run_line("hide 2");
    goto_cell(4, 0);
    run_line("goto 5");
    EXPECT_EQ(cursor(), "A0"); // row 0 is reached by wrapping even when hidden
    run_line("goto");
    EXPECT_EQ(cursor(), "A4");

    // The last used row is searched even when hidden.
    run_line("hide 4");
    goto_cell(1, 1);
    run_line("goto 5");
    EXPECT_EQ(cursor(), "A4");

    // The cursor on a hidden row: the search still ends.
    goto_cell(2, 0);
    run_line("goto 6");
    EXPECT_STREQ(last_message(), "Number not found");
}
