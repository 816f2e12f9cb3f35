// Recalculating only what a change reaches must give what sweeping the whole sheet gives:
// values, error states, texts, the number of sweeps and every message. Random sheets and edit
// sequences are run once with each kind of recalculation and compared after every step.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "edit/cell_commands.h"
#include "edit/rowcol.h"
#include "eval/depend.h"
#include "eval/eval.h"
#include "io/listing.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/journal.h"
#include "recalc/recalc.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

// Most scripts run on a small sheet, where formulas meet often; some on the width of a screen.
struct script {
    std::mt19937 rng;
    int rows, cols;
    std::vector<std::string> done; // what ran, for the report of a difference
    bool manual = false;           // autocalc is off: only the recalculate key recalculates

    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    std::string column() { return std::string(1, static_cast<char>('A' + pick(cols))); }
    std::string cell_name() { return column() + std::to_string(pick(rows)); }
    std::string reference() {
        std::string s = column();
        if (pick(5) == 0) s = "$" + s;
        return s + (pick(5) == 0 ? "$" : "") + std::to_string(pick(rows));
    }
    std::string range() { return reference() + ":" + reference(); }
    std::string term() {
        switch (pick(20)) {
        case 0: return std::to_string(pick(7) - 2);
        case 1: return "@sum(" + range() + ")";
        case 2: return "@max(" + range() + ")";
        case 3: return "@count(" + range() + ")";
        case 4: return "@sqrt(" + reference() + ")"; // negative: the formula fails
        case 5: return "@numiter";
        case 6: return pick(2) ? "@myrow" : "@mycol";
        case 7: return "@nval(\"" + column() + "\"," + std::to_string(pick(rows)) + ")";
        case 8: return "@sum(block)";
        case 9: return reference() + "/" + reference();
        case 10: return "@prod(" + range() + ")";
        case 11: return "@lookup(" + std::to_string(pick(3)) + "," + range() + ")";
        case 12:
            return "@vlookup(@round(" + reference() + ",2)," + range() + "," +
                   std::to_string(pick(3)) + ")";
        case 13: return "@ston(" + reference() + ")";
        case 14: return "@eqs(" + reference() + ",\"t1\")";
        case 15: return "(" + std::string(pick(2) ? "@myrow" : "@mycol") + ")^-1";
        case 16: return "@if(" + reference() + ">1," + reference() + "," + reference() + ")";
        // Labels compared: a comparison reads a cell's text and whether it holds a number.
        case 17: return "(" + reference() + "=" + reference() + ")";
        case 18: return "(" + reference() + (pick(2) ? "<" : ">=") + "\"t1\")";
        default: return reference();
        }
    }
    std::string formula() {
        static const char *ops[] = {"+", "-", "*", "*0.5+"};
        std::string f = term();
        for (int n = pick(3); n > 0; n--)
            f += ops[pick(4)] + term();
        return f;
    }
    std::string string_formula() {
        switch (pick(5)) {
        case 0: return reference() + "#\"x\"";
        case 1: return "@sval(\"" + column() + "\"," + std::to_string(pick(rows)) + ")";
        case 2: return reference();
        case 3:
            return "@if(" +
                   (pick(2) ? "@eqs(" + reference() + "," + reference() + ")"
                            : reference() + "<>" + reference()) +
                   ",\"3.5\",\"t" + std::to_string(pick(3)) + "\")";
        default: return "\"t" + std::to_string(pick(3)) + "\"";
        }
    }
    // A name for one cell labels the cell to its left (or beside it) when that holds nothing.
    std::string name() {
        static const char *names[] = {"alpha", "beta", "gamma"};
        return names[pick(3)];
    }

    // One random edit, run as the user would run it.
    void step() {
        std::string line;
        bool keyed = false; // run here as the key loop runs it, not as a command line
        switch (pick(28)) {
        case 0: line = "erase " + cell_name(); break;
        case 1: line = "erase " + range(); break;
        case 2: line = "copy " + range() + " " + range(); break;
        case 3: line = "copy " + cell_name() + " " + cell_name(); break;
        case 4: line = "fill " + range() + " " + std::to_string(pick(5)) + " 1"; break;
        case 5: line = "lock " + cell_name(); break;
        case 6: line = "unlock " + range(); break;
        case 7: line = "value " + cell_name(); break;
        case 8:
        case 18: {
            static const char *commands[] = {"label ", "leftstring ", "rightstring "};
            line = commands[pick(3)] + cell_name() + " = " + string_formula();
            break;
        }
        case 9: line = pick(2) ? "set byrows" : "set bycols"; break;
        case 10: line = "define \"block\" " + range(); break;
        // Zero often: an empty-looking number is what a name's label may go beside.
        case 11:
            line = "let " + cell_name() + " = " + std::to_string(pick(2) * (pick(9) - 3));
            break;
        case 14:
        case 17: line = "define \"" + name() + "\" " + cell_name(); break;
        case 15: line = "undefine " + cell_name(); break;
        case 16:
            manual = !manual;
            line = manual ? "set !autocalc" : "set autocalc";
            break;
        // Steps taken back and given again reach their cells as any change does.
        case 20: line = "undo " + std::to_string(1 + pick(3)); break;
        case 21: line = "redo " + std::to_string(1 + pick(3)); break;
        case 22:
            line = "sort " + range() + " " + column() + (pick(2) ? " desc" : "") +
                   (pick(2) ? ", " + column() : "");
            break;
        case 23: {
            static const char *commands[] = {"insert ", "delete ", "duplicate ", "hide "};
            int r = pick(rows);
            line = commands[pick(4)] +
                   (pick(2) ? "rows " + std::to_string(r) + ":" + std::to_string(r + pick(2))
                            : "column " + column());
            break;
        }
        case 12:
        case 13: {
            keyed = true;
            int r = pick(rows), c = pick(cols), n = 1 + pick(2);
            cursor_row = r;
            cursor_col = c;
            // As the row and column menu runs them, at the cursor.
            std::string at =
                " " + std::to_string(n) + " at " + std::to_string(r) + "," + std::to_string(c);
            switch (pick(12)) {
            case 0:
                insert_rows(n);
                line = "insert rows" + at;
                break;
            case 1:
                delete_rows(n);
                line = "delete rows" + at;
                break;
            case 2:
                insert_columns(c, n);
                line = "insert columns" + at;
                break;
            case 3:
                delete_columns(c, n);
                line = "delete columns" + at;
                break;
            case 4:
                duplicate_row();
                line = "duplicate row" + at;
                break;
            case 5:
                duplicate_column();
                line = "duplicate column" + at;
                break;
            case 6:
                pull_cells('r');
                line = "pull rows" + at;
                break;
            case 7:
                pull_cells('c');
                line = "pull columns" + at;
                break;
            case 8:
                pull_cells('m');
                line = "pull" + at;
                break;
            // The sheet keys that change cells: x, c from a marked cell, + and -.
            case 9:
                clear_cells(n);
                line = "x" + at;
                break;
            case 10: {
                int from_row = pick(rows), from_col = pick(cols);
                copy_cell_along_row(from_row, from_col, n);
                line = "c from " + std::to_string(from_row) + "," + std::to_string(from_col) + at;
                break;
            }
            default:
                increment_cell(r, c, n - 2);
                line = "+" + std::to_string(n - 2) + at;
                break;
            }
            break;
        }
        default: line = "let " + cell_name() + " = " + formula(); break;
        }
        if (!keyed) run_line(line);
        done.push_back(line);
    }
};

// Everything a user can see of the sheet, the listing of the whole used area among it, and the
// messages since the last look.
std::string snapshot(bool recalculated, bool listing = false) {
    std::string s;
    char buf[160];
    for (int r = 0; r <= max_used_row; r++)
        for (int c = 0; c <= max_used_col; c++) {
            const cell *p = cell_if_any(r, c);
            if (p == nullptr) continue;
            snprintf(buf, sizeof buf, "%s%d=%a/%d/%d/%s ", column_name(c), r, p->value,
                     p->error_kind, p->flags & (HAS_VALUE | LOCKED | STRING_FORMULA),
                     p->label != nullptr ? p->label : "-");
            s += buf;
        }
    if (recalculated) s += "| iteration " + std::to_string(iteration);
    if (listing)
        s += "\n" +
             captured([](FILE *out) { write_listing(out, 0, 0, max_used_row, max_used_col); });
    for (const std::string &m : messages_shown())
        s += " | " + m;
    forget_host_record();
    return s;
}

// The sheet of lines, its index taken afresh, then change(seen) (which may add snapshots of its
// own), then a let of each of cells: the snapshot after each, as full sweeps (full) or the
// incremental recalculation give them.
std::string edits_after_change(bool full, std::initializer_list<const char *> lines,
                               const std::function<void(std::string &)> &change,
                               std::initializer_list<const char *> cells) {
    full_recalc = full;
    fresh_sheet();
    for (const char *line : lines)
        run_line(line);
    recalc_all();
    depend_mark_all();
    recalc_all();
    std::string seen;
    change(seen);
    int k = 0;
    for (const char *c : cells) {
        run_line(std::string("let ") + c + " = " + std::to_string(100 + k++));
        recalc_all();
        seen += snapshot(true) + "\n";
    }
    return seen;
}

// The script of a seed, run with one kind of recalculation; what the user sees after each step.
std::vector<std::string> run(unsigned seed, bool full, int steps, std::vector<std::string> *lines) {
    full_recalc = full;
    fresh_sheet();
    forget_host_record();
    script sc{std::mt19937(seed), 8, 4, {}};
    if (seed % 4 == 0) sc.rows = 12, sc.cols = 8;
    run_line("set iterations = " + std::to_string(1 + sc.pick(6)));
    std::vector<std::string> seen;
    for (int i = 0; i < steps; i++) {
        // Each edit is one step of the undo history, as a typed line or key action is.
        journal_begin();
        sc.step();
        journal_end();
        // With autocalc on most steps recalculate; with it off only the recalculate key does.
        bool recalculate = sc.manual ? sc.pick(8) == 0 : sc.pick(5) != 0;
        if (recalculate) recalc_all();
        seen.push_back(snapshot(recalculate, i % 4 == 3));
    }
    *lines = sc.done;
    return seen;
}

class Incremental : public ::testing::Test {
  protected:
    void TearDown() override {
        full_recalc = false;
        fresh_sheet();
    }
};

// VELA_INCREMENTAL_SEEDS=n runs the first n seeds instead of the first 2000.
TEST_F(Incremental, SameResultsAndMessagesAsFullSweeps) {
    unsigned seeds = 2000;
    if (const char *n = getenv("VELA_INCREMENTAL_SEEDS")) seeds = static_cast<unsigned>(atol(n));
    for (unsigned seed = 1; seed <= seeds; seed++) {
        std::vector<std::string> lines;
        std::vector<std::string> full = run(seed, true, 40, &lines);
        std::vector<std::string> marked = run(seed, false, 40, &lines);
        // The sheet of the incremental run is left for the report.
        for (size_t i = 0; i < full.size(); i++) {
            if (full[i] == marked[i]) continue;
            std::string history;
            for (size_t j = 0; j <= i; j++)
                history += "  " + lines[j] + "\n";
            std::string formulas;
            for (int r = 0; r <= max_used_row; r++)
                for (int c = 0; c <= max_used_col; c++)
                    if (const cell *p = cell_if_any(r, c); p != nullptr && p->expression)
                        formulas +=
                            std::string(column_name(c)) + std::to_string(r) + ": " +
                            formula_of((std::string(column_name(c)) + std::to_string(r)).c_str()) +
                            "\n";
            ADD_FAILURE() << "seed " << seed << " step " << i << "\n"
                          << formulas << history << "full:   " << full[i]
                          << "\nmarked: " << marked[i];
            return;
        }
    }
}

// Scripts that once listed otherwise than the sweeps: a name's label landing on a string formula
// beside it, and formulas entered with autocalc off that read their own place.
TEST_F(Incremental, FoundScriptsListAsTheSweeps) {
    const std::vector<std::vector<const char *>> scripts = {
        {"rightstring B1 = $B7", "let A1 = 0", "define \"alpha\" B1"},
        {"let G1 = 0", "let F1 = @round(@ston($D8),2)",
         "rightstring H1 = @if(@eqs(E0,H3),\"3.5\",\"A1\")", "define \"alpha\" H1"},
        {"let E10 = 1/0", "set bycols", "let H0 = (E6)^0.5-$G6*2", "copy A1:B9 B10",
         "set !autocalc", "let B8 = (@myrow+@eqs(A4,\"B2\"))^-1"},
        {"let B11 = H0", "let A10 = @prod(B2:C5)", "set !autocalc", "let D5 = (@mycol)^-1"},
        {"let A10 = @lookup(0,E7:G7)+@vlookup(@round(E8,2),B8:B11,2)", "let F11 = @ston($A4)",
         "let H0 = @count(E1:E7)", "let E2 = @prod(D3:D9)/@mycol*H9"},
    };
    for (size_t k = 0; k < scripts.size(); k++) {
        std::string seen[2];
        for (bool full : {true, false}) {
            full_recalc = full;
            fresh_sheet();
            run_line("format A:H 26 16 1");
            for (const char *line : scripts[k]) {
                run_line(line);
                if (autocalc) recalc_all();
            }
            seen[full] = snapshot(false, true);
        }
        EXPECT_EQ(seen[0], seen[1]) << "script " << k + 1;
    }
    // Entered with autocalc off, a formula reading its own place fails only where that is 0.
    EXPECT_EQ(cell_named("E2")->error_kind, NO_ERROR);
    fresh_sheet();
    run_line("set !autocalc");
    run_line("let A3 = 1/@mycol");
    run_line("let B3 = 1/@mycol");
    EXPECT_NE(cell_named("A3")->error_kind, NO_ERROR);
    EXPECT_EQ(cell_named("B3")->error_kind, NO_ERROR);
}

// An edit costs the formulas it reaches: none for a cell nobody reads, one for a cell one
// formula reads, the whole chain for the head of a chain. The sum in row 0 comes before the
// chain by rows, so it is evaluated again in the next sweep; by columns it comes after it.
TEST_F(Incremental, EditEvaluatesWhatItReaches) {
    for (int by_rows : {1, 0}) {
        const char *order = by_rows ? "set byrows" : "set bycols";
        fresh_sheet();
        run_line(order);
        run_line("let A0 = 1");
        for (int r = 1; r < 1000; r++)
            run_line("let A" + std::to_string(r) + " = A" + std::to_string(r - 1) + "+1");
        run_line("let B0 = 5");
        run_line("let C0 = 7");
        run_line("let D0 = C0*2");
        run_line("let E0 = @sum(A0:A999)");
        recalc_all();
        struct {
            const char *line;
            long evaluations[2]; // by columns, by rows
            const char *cell;
            double value;
        } cases[] = {
            {"let B0 = 6", {0, 0}, "B0", 6},
            {"let C0 = 8", {1, 1}, "D0", 16},
            {"let A0 = 2", {1000, 1001}, "E0", 1000 * 2 + 999 * 1000 / 2},
            {"let A500 = 0", {500, 501}, "A999", 499},
        };
        for (const auto &c : cases) {
            run_line(c.line);
            long before = cells_evaluated;
            recalc_all();
            EXPECT_EQ(cells_evaluated - before, c.evaluations[by_rows]) << order << ": " << c.line;
            EXPECT_EQ(value_of(c.cell), c.value) << order << ": " << c.line;
        }
    }
}

// Deleting a cell that most of the sheet reads takes the index afresh: the results stay those of
// full sweeps, for rows and for columns, and later edits still reach their readers.
TEST_F(Incremental, DeletingACellThatManyFormulasRead) {
    std::string seen[2];
    for (bool full : {true, false}) {
        full_recalc = full;
        fresh_sheet();
        run_line("let A0 = 2");
        run_line("let A1 = 3");
        run_line("let B0 = 5");
        for (int r = 2; r < 6000; r++)
            run_line("let B" + std::to_string(r) + " = $A$0*" + std::to_string(r % 7) + "+B0");
        recalc_all();
        cursor_row = 0;
        cursor_col = 0;
        delete_rows(1);
        recalc_all();
        run_line("let A0 = 10");
        recalc_all();
        delete_columns(0, 1);
        recalc_all();
        run_line("let A4000 = 1");
        recalc_all();
        seen[full] = snapshot(true);
    }
    EXPECT_EQ(seen[0], seen[1]);
}

// Sums of a few cells, which the index takes as the cells they read, stay right when lines go in
// or out inside them, before them and after them, and every cell is edited afterwards.
TEST_F(Incremental, FewCellRangesFollowMovedLines) {
    const struct {
        const char *name;
        void (*move)();
    } moves[] = {
        {"insert row inside", [] { cursor_row = 1, insert_rows(1); }},
        {"insert rows before", [] { cursor_row = 0, insert_rows(2); }},
        {"delete row inside", [] { cursor_row = 1, delete_rows(1); }},
        {"delete rows across", [] { cursor_row = 2, delete_rows(2); }},
        {"insert column inside", [] { insert_columns(1, 1); }},
        {"delete column inside", [] { delete_columns(1, 1); }},
        {"insert column after", [] { insert_columns(3, 1); }},
    };
    for (const auto &m : moves) {
        std::string seen[2];
        for (bool full : {true, false})
            seen[full] = edits_after_change(
                full,
                {"let A0 = 1", "let A1 = 2", "let A2 = 3", "let A3 = 4", "let B0 = 10",
                 "let B1 = 20", "let D0 = @sum(A0:A1)", "let D1 = @sum(A0:B1)",
                 "let D2 = @sum(A1:A2)*2", "let D3 = @max(A2:A3)+@count(B0:B2)"},
                [&m](std::string &) {
                    m.move();
                    recalc_all();
                },
                {"A0", "A1", "A2", "A3", "A4", "B0", "B1", "B2", "B3", "C0", "C1", "C2"});
        EXPECT_EQ(seen[0], seen[1]) << m.name;
    }
}

// A line command taken back and given again: the index follows the lines back and forth, the
// cells that went come back with their readers, and every cell edited afterwards still reaches
// the formulas that read it.
TEST_F(Incremental, UndoneLineMovesKeepTheIndex) {
    const struct {
        const char *name;
        void (*move)();
    } moves[] = {
        {"insert row inside", [] { cursor_row = 1, insert_rows(1); }},
        {"delete row inside", [] { cursor_row = 1, delete_rows(1); }},
        {"delete rows across", [] { cursor_row = 2, delete_rows(2); }},
        {"delete first row", [] { cursor_row = 0, delete_rows(1); }},
        {"duplicate row", [] { cursor_row = 1, duplicate_row(); }},
        {"insert column inside", [] { insert_columns(1, 1); }},
        {"delete column inside", [] { delete_columns(1, 1); }},
        {"delete first column", [] { delete_columns(0, 1); }},
        {"duplicate column", [] { cursor_col = 0, duplicate_column(); }},
        {"pull rows", [] { cursor_row = 1, delete_rows(1), cursor_row = 3, pull_cells('r'); }},
        {"pull columns",
         [] { delete_columns(1, 1), cursor_row = 0, cursor_col = 2, pull_cells('c'); }},
    };
    for (const auto &m : moves)
        for (const char *back : {"undo", "undo 1\nredo", "undo 1\nredo\nundo"}) {
            auto change = [&m, back](std::string &seen) {
                journal_begin();
                m.move();
                journal_end();
                recalc_all();
                std::string lines = back;
                for (size_t at = 0, end; at < lines.size(); at = end + 1) {
                    end = lines.find('\n', at);
                    if (end == std::string::npos) end = lines.size();
                    run_line(lines.substr(at, end - at));
                    recalc_all();
                    seen += snapshot(true) + "\n";
                }
            };
            std::string seen[2];
            for (bool full : {true, false})
                seen[full] = edits_after_change(
                    full,
                    {"let A0 = 1", "let A1 = 2", "let A2 = 3", "let A3 = 4", "let B0 = 10",
                     "let B1 = A1*2", "let B2 = B1+A2", "let C0 = @sum(A0:A1)",
                     "let C1 = @sum(A0:B3)", "let C2 = @sum(A1:A2)*2+B2",
                     "let C3 = @max(A2:A3)+@count(B0:B2)", "let D0 = C1+B0+A3"},
                    change,
                    {"A0", "A1", "A2", "A3", "A4", "B0", "B1", "B2", "B3", "C0", "C1", "C2", "D0",
                     "D1", "E0"});
            EXPECT_EQ(seen[0], seen[1]) << m.name << ", " << back;
        }
}

// A result that stays not-a-number is no change: the recalculation ends at once instead of
// running every sweep and reporting that it is still changing.
TEST_F(Incremental, NotANumberThatStaysIsNoChange) {
    for (bool full : {true, false}) {
        full_recalc = full;
        fresh_sheet();
        run_line("set iterations = 10");
        run_line("let A0 = 1e308*10");
        run_line("let A1 = A0-A0");
        recalc_all();
        EXPECT_TRUE(std::isnan(value_of("A1")));
        forget_host_record();
        run_line("let B5 = 1");
        recalc_all();
        EXPECT_EQ(iteration, 1) << full;
        EXPECT_TRUE(messages_shown().empty()) << full;
    }
}

} // namespace
