// Undo and redo: every step taken back gives the sheet exactly as it was (what a save writes,
// the cursor with it), every step given again the sheet as it became; steps, messages, the
// modified mark and the history's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "edit/cell_commands.h"
#include "edit/rowcol.h"
#include "edit/undo.h"
#include "io/datafile.h"
#include "io/delimited.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/journal.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

// What a put of the whole used area writes now.
std::string saved_text() {
    return captured([](FILE *out) { write_data(out, 0, 0, max_used_row, max_used_col); });
}

// The text without its last line, the goto of the cursor: moving is not a change.
std::string without_cursor(const std::string &text) {
    return text.substr(0, text.rfind("goto "));
}

// The sheet brought up to date as the program does after each line.
void settle() {
    if (autocalc && (recalc_pending || full_redraw)) recalc_all();
    recalc_pending = 0;
    full_redraw = 0;
}

// When set, gets what a save would write just before each step begins.
std::string *state_before_step = nullptr;

void line(const std::string &text) {
    if (state_before_step != nullptr) *state_before_step = saved_text();
    perform_line(text.c_str());
    settle();
}

// A key action on the sheet: one step, with the cursor where the user put it.
void key_action(int row, int col, const std::function<void()> &action) {
    cursor_row = row;
    cursor_col = col;
    if (state_before_step != nullptr) *state_before_step = saved_text();
    journal_begin();
    action();
    journal_end();
    settle();
}

// The rows random changes use are 0, 1, 2 ... times this: spread wide, the sheet lies across
// several tiles of the table and row commands move rows from one into the next.
int row_spread = 1;

int random_row(std::mt19937 &rng, int rows) {
    return static_cast<int>(rng() % static_cast<unsigned>(rows)) * row_spread;
}

std::string cell_text(std::mt19937 &rng, int rows, int cols) {
    std::string name(1, static_cast<char>('A' + rng() % cols));
    return name + std::to_string(random_row(rng, rows));
}

std::string range_text(std::mt19937 &rng, int rows, int cols) {
    return cell_text(rng, rows, cols) + ":" + cell_text(rng, rows, cols);
}

// One random change of a small sheet: command lines and key actions of every kind.
void random_change(std::mt19937 &rng, const std::string &merge_file) {
    const int rows = 12, cols = 6;
    auto cell = [&] { return cell_text(rng, rows, cols); };
    auto range = [&] { return range_text(rng, rows, cols); };
    switch (rng() % 29) {
    case 0:
    case 1: line("let " + cell() + " = " + std::to_string(rng() % 100)); break;
    case 2: line("let " + cell() + " = " + cell() + "+" + cell() + "*2"); break;
    case 3: line("let " + cell() + " = @sum(" + range() + ")"); break;
    case 4: line("label " + cell() + " = \"t" + std::to_string(rng() % 9) + "\""); break;
    case 5: line("leftstring " + cell() + " = \"left\""); break;
    case 6: line("erase " + range()); break;
    case 7: line("copy " + range() + " " + range()); break;
    case 8: line("fill " + range() + " 1 2"); break;
    case 9: line("fmt " + range() + " \"0.0\""); break;
    case 10: line((rng() % 2 ? "lock " : "unlock ") + range()); break;
    case 11:
        line("format " + std::string(1, static_cast<char>('A' + rng() % cols)) + " " +
             std::to_string(4 + rng() % 8) + " " + std::to_string(rng() % 4) + " 0");
        break;
    case 12:
        line("define \"nm" + std::string(1, static_cast<char>('a' + rng() % 4)) + "\" " + range());
        break;
    case 13: line("undefine " + range()); break;
    case 14: line(rng() % 2 ? "set byrows" : "set bycols"); break;
    case 15:
        line(rng() % 2 ? "hide " + std::to_string(random_row(rng, rows))
                       : "show 0:" + std::to_string(11 * row_spread));
        break;
    case 16: line("value " + range()); break;
    case 17: line("merge \"" + merge_file + "\""); break;
    case 18:
        key_action(random_row(rng, rows), 0, [&] { insert_rows(1 + static_cast<int>(rng() % 2)); });
        break;
    case 19:
        key_action(random_row(rng, rows), 0, [&] { delete_rows(1 + static_cast<int>(rng() % 2)); });
        break;
    case 20:
        key_action(0, static_cast<int>(rng() % cols), [&] { insert_columns(cursor_col, 1); });
        break;
    case 21:
        key_action(0, static_cast<int>(rng() % cols), [&] { delete_columns(cursor_col, 1); });
        break;
    case 22:
        key_action(random_row(rng, rows), static_cast<int>(rng() % cols),
                   [&] { rng() % 2 ? duplicate_row() : duplicate_column(); });
        break;
    case 23:
        key_action(random_row(rng, rows), static_cast<int>(rng() % cols),
                   [&] { pull_cells("rcm"[rng() % 3]); });
        break;
    case 24:
        key_action(random_row(rng, rows), static_cast<int>(rng() % cols),
                   [&] { clear_cells(1 + static_cast<int>(rng() % 3)); });
        break;
    case 25: {
        int from_row = random_row(rng, rows), from_col = static_cast<int>(rng() % cols);
        key_action(random_row(rng, rows), static_cast<int>(rng() % cols), [&] {
            copy_cell_along_row(from_row, from_col, 1 + static_cast<int>(rng() % 2));
        });
        break;
    }
    case 26:
        key_action(random_row(rng, rows), static_cast<int>(rng() % cols),
                   [&] { increment_cell(cursor_row, cursor_col, rng() % 2 ? 1 : -3); });
        break;
    case 27: {
        std::string key(1, static_cast<char>('A' + rng() % cols));
        line("sort " + range() + " " + key + (rng() % 2 ? " desc" : ""));
        break;
    }
    case 28: {
        static const char *commands[] = {"insert ", "delete ", "duplicate ", "hide ", "show "};
        std::string which = commands[rng() % 5];
        if (rng() % 2)
            line(which + "rows " + std::to_string(random_row(rng, rows)) + ":" +
                 std::to_string(random_row(rng, rows)));
        else
            line(which + "column " + std::string(1, static_cast<char>('A' + rng() % cols)));
        break;
    }
    }
}

// Every record stands where its own row and column say, and none is on the deleted-cell list.
void expect_records_in_place() {
    int rows = 0, cols = 0;
    for (int r = 0; r < table_rows && r < 64; r++)
        for (int c = 0; c < table_cols && c < 26; c++)
            if (cell_if_any(r, c) != nullptr) {
                rows = std::max(rows, r);
                cols = std::max(cols, c);
            }
    ASSERT_LE(rows, max_used_row);
    ASSERT_LE(cols, max_used_col);
    for_each_cell(0, 0, MAX_ROWS - 1, MAX_COLS - 1, [](cell *p) {
        ASSERT_EQ(cell_if_any(p->row(), p->column()), p);
        ASSERT_FALSE(p->flags & ON_DELETE_LIST);
        ASSERT_FALSE(p->flags & JOURNALED);
    });
}

} // namespace

TEST(Undo, RandomChangesGoBackAndForwardExactly) {
    scratch_dir dir;
    std::string merge_file = dir / "part.dat";
    spit(merge_file, "let B2 = 7\nlet C3 = B2*3\nleftstring A5 = \"merged\"\nhide 6\n");
    for (unsigned seed = 1; seed <= 60; seed++) {
        // The second half on rows 61 apart.
        row_spread = seed > 30 ? 61 : 1;
        fresh_sheet();
        std::mt19937 rng(seed);
        // What a save wrote just before each step and just after it.
        std::vector<std::string> before, after;
        std::string just_before;
        for (int i = 0; i < 40; i++) {
            long steps = journal_undo_count();
            state_before_step = &just_before;
            random_change(rng, merge_file);
            state_before_step = nullptr;
            expect_records_in_place();
            ASSERT_FALSE(HasFatalFailure()) << "seed " << seed << " change " << i;
            if (journal_undo_count() == steps + 1) {
                before.push_back(just_before);
                after.push_back(saved_text());
            } else {
                // A change that changed nothing adds no step.
                ASSERT_EQ(journal_undo_count(), steps);
                ASSERT_EQ(without_cursor(saved_text()), without_cursor(just_before))
                    << "seed " << seed << " change " << i;
            }
        }
        for (size_t k = before.size(); k-- > 0;) {
            line("undo");
            ASSERT_EQ(saved_text(), before[k])
                << "seed " << seed << " undo of " << k << " " << last_message();
            expect_records_in_place();
            ASSERT_FALSE(HasFatalFailure())
                << "seed " << seed << " undo of " << k << " " << last_message();
        }
        line("undo");
        EXPECT_EQ(std::string(last_message()), "Nothing to undo");
        for (size_t k = 0; k < after.size(); k++) {
            line("redo");
            ASSERT_EQ(saved_text(), after[k])
                << "seed " << seed << " redo of " << k << " " << last_message();
            expect_records_in_place();
        }
        EXPECT_EQ(journal_redo_count(), 0);
    }
    row_spread = 1;
}

TEST(Undo, ANewChangeAfterUndoDropsWhatCouldBeRedone) {
    fresh_sheet();
    line("let A0 = 1");
    line("let A1 = 2");
    line("undo");
    EXPECT_EQ(journal_redo_count(), 1);
    line("let A2 = 3");
    EXPECT_EQ(journal_redo_count(), 0);
    line("redo");
    EXPECT_EQ(std::string(last_message()), "Nothing to redo");
    EXPECT_EQ(cell_if_any(1, 0) == nullptr || !(cell_if_any(1, 0)->flags & HAS_VALUE), true);
    EXPECT_EQ(value_of("A2"), 3);
}

TEST(Undo, MessagesNameTheStepOrCountThem) {
    fresh_sheet();
    line("let B3 = 4");
    line("leftstring C1 = \"x\"");
    line("merge \"/nonexistent/never.dat\""); // refused: no step
    line("let A5 = 1");
    line("undo");
    line("let A6 = 1");
    key_action(4, 0, [] { delete_rows(3); });
    struct {
        const char *command, *message;
    } cases[] = {
        {"undo", "Undone: delete rows 4:6"}, {"redo", "Redone: delete rows 4:6"},
        {"undo 2", "Undone 2 steps"},        {"redo", "Redone: let A6"},
        {"undo 5", "Nothing to undo"},       {"redo 2", "Redone 2 steps"},
        {"redo 3", "Nothing to redo"},
    };
    for (const auto &c : cases) {
        forget_host_record();
        line(c.command);
        EXPECT_EQ(std::string(last_message()), c.message) << c.command;
    }
    EXPECT_EQ(value_of("B3"), 4);
}

// Lines opened by a key carry the prompt's hint in brackets: the step is named by what was typed.
TEST(Undo, StepsAreNamedAsTyped) {
    fresh_sheet();
    scratch_dir dir;
    std::string m = dir / "m.dat";
    spit(m, "let C0 = 1\n");
    const struct {
        std::string line, message;
    } cases[] = {
        {"merge [\"source\"] \"" + m + "\"", "Undone: merge \"" + m + "\""},
        {"fill [range start inc] A0:A9 1 1", "Undone: fill A0:A9"},
        {"erase [range] A0:B9", "Undone: erase A0:B9"},
        {"copy [dest_range src_range] D0:D9 A0:A9", "Undone: copy D0:D9"},
    };
    for (const auto &c : cases) {
        line("let A0 = 5");
        line(c.line);
        forget_host_record();
        line("undo");
        EXPECT_EQ(std::string(last_message()), c.message) << c.line;
    }
}

TEST(Undo, OneStepPerLineAndNoneForLinesThatChangeNothing) {
    fresh_sheet();
    line("let A0 = 5");
    long steps = journal_undo_count();
    const char *nothing[] = {
        "let A0 = 5",   // the same value again
        "goto B7",      // moving is not a change
        "lokc A0",      // refused before it did anything
        "let A0 = 5+",  // a syntax error
        "unlock A0",    // not locked
        "show 0:20",    // nothing hidden
        "set autocalc", // already on
    };
    for (const char *text : nothing) {
        line(text);
        EXPECT_EQ(journal_undo_count(), steps) << text;
    }
    line("lock A0");
    line("lock A0");
    EXPECT_EQ(journal_undo_count(), steps + 1);
}

// Lines opened past the used area widen it, so that a delete after them reaches as far: the
// insert is a step of its own, and undo narrows the area again.
TEST(Undo, InsertsPastTheUsedAreaWidenItAsAStep) {
    const struct {
        bool rows;
        int at, inserted, deleted_at, deleted;
        int used_after; // the last used row or column after the insert
    } cases[] = {
        {false, 6, 1, 4, 3, 7},       // ic at G, then 3dc at E
        {false, 6, 128, 0, 127, 134}, // 128ic at G, then 127dc at A
        {true, 6, 1, 4, 3, 7},
        {true, 6, 128, 0, 127, 134},
    };
    for (const auto &c : cases) {
        fresh_sheet();
        for (const char *name : {"A0", "B0", "C0", "D0", "E0"})
            line(std::string("let ") + name + " = 1");
        for (int r = 1; r <= 4; r++)
            line("let A" + std::to_string(r) + " = 1");
        int &used = c.rows ? max_used_row : max_used_col;
        long steps = journal_undo_count();
        std::string before;
        state_before_step = &before;
        key_action(c.rows ? c.at : 0, c.rows ? 0 : c.at, [&] {
            c.rows ? insert_rows(c.inserted) : void(insert_columns(cursor_col, c.inserted));
        });
        state_before_step = nullptr;
        EXPECT_EQ(used, c.used_after) << c.rows << " " << c.inserted;
        EXPECT_EQ(journal_undo_count(), steps + 1);
        line("undo");
        EXPECT_EQ(used, 4);
        EXPECT_EQ(saved_text(), before);
        line("redo");
        EXPECT_EQ(used, c.used_after);
        forget_host_record();
        key_action(c.rows ? c.deleted_at : 0, c.rows ? 0 : c.deleted_at, [&] {
            c.rows ? delete_rows(c.deleted) : delete_columns(cursor_col, c.deleted);
        });
        EXPECT_TRUE(messages_shown().empty()) << c.rows << " " << c.inserted;
        EXPECT_EQ(used, c.used_after - c.deleted);
    }
}

TEST(Undo, ReferencesThatADeletionRepointedComeBack) {
    fresh_sheet();
    line("let A0 = 1");
    line("let A1 = 2");
    line("let A2 = 3");
    line("let B5 = A1+A2");
    line("define \"two\" A1");
    cursor_row = 1;
    std::string before = saved_text();
    key_action(1, 0, [] { delete_rows(1); });
    // A reference to the deleted row reads the row that took its place.
    EXPECT_EQ(value_of("B4"), 3 + 3);
    line("undo");
    EXPECT_EQ(saved_text(), before);
    EXPECT_EQ(formula_of("B5"), "two+A2");
    EXPECT_EQ(value_of("B5"), 5);
    // The same records came back: a change to A1 reaches B5.
    line("let A1 = 10");
    EXPECT_EQ(value_of("B5"), 13);
    line("undo");
    line("redo");
    EXPECT_EQ(value_of("B5"), 13);
}

TEST(Undo, TheCursorGoesBackAndForwardWithTheStep) {
    fresh_sheet();
    key_action(3, 2, [] { run_line("let C3 = 1"); });
    cursor_row = 9;
    cursor_col = 4;
    line("undo");
    EXPECT_EQ(cursor_row, 3);
    EXPECT_EQ(cursor_col, 2);
    cursor_row = 0;
    line("redo");
    EXPECT_EQ(cursor_row, 3);
    EXPECT_EQ(cursor_col, 2);
}

TEST(Undo, BackAtTheSavedStateTheSheetIsUnmodified) {
    scratch_dir dir;
    std::string file = dir / "s.dat";
    fresh_sheet();
    line("let A0 = 1");
    line("put \"" + file + "\"");
    EXPECT_EQ(sheet_modified, 0);
    line("let A0 = 2");
    EXPECT_NE(sheet_modified, 0);
    line("undo");
    EXPECT_EQ(sheet_modified, 0);
    line("undo");
    EXPECT_NE(sheet_modified, 0);
    line("redo");
    EXPECT_EQ(sheet_modified, 0);
    // Locks and hidden rows mark the sheet too.
    line("lock A0");
    EXPECT_NE(sheet_modified, 0);
    line("undo");
    line("hide 3");
    EXPECT_NE(sheet_modified, 0);
    // Reading a sheet starts an empty history.
    line("get \"" + file + "\"");
    EXPECT_EQ(journal_undo_count(), 0);
    EXPECT_EQ(journal_redo_count(), 0);
}

TEST(Undo, RefusedInAFileBeingRead) {
    scratch_dir dir;
    std::string file = dir / "u.dat";
    spit(file, "let A0 = 1\nundo\nredo\n");
    fresh_sheet();
    line("let B0 = 2");
    line("merge \"" + file + "\"");
    EXPECT_EQ(value_of("B0"), 2);
    EXPECT_EQ(value_of("A0"), 1);
    bool refused = false;
    for (const std::string &m : messages_shown())
        if (m.find("Undo and redo are not run from a file") != std::string::npos) refused = true;
    EXPECT_TRUE(refused);
    // The whole merge is one step.
    line("undo");
    EXPECT_EQ(cell_if_any(0, 0) == nullptr || !(cell_if_any(0, 0)->flags & HAS_VALUE), true);
    EXPECT_EQ(value_of("B0"), 2);
}

TEST(Undo, OptionsAndColumnFormatsAreChangesToo) {
    fresh_sheet();
    std::string before = saved_text();
    line("set iterations = 4");
    line("format C 14 3 1");
    line("hide D");
    line("mdir \"/tmp\"");
    line("undo 4");
    EXPECT_EQ(saved_text(), before);
    EXPECT_EQ(iteration_limit, 10);
    line("redo 4");
    EXPECT_EQ(iteration_limit, 4);
    EXPECT_EQ(column_width[2], 14);
}

TEST(Undo, OldestStepsGoWhenTheHistoryIsFull) {
    fresh_sheet();
    line("set undomemory = 1");
    std::string big(900, 'x');
    for (int i = 0; i < 3000; i++)
        line("label A" + std::to_string(i % 50) + " = \"" + big + std::to_string(i) + "\"");
    EXPECT_LE(journal_bytes(), static_cast<size_t>(1) << 20);
    int told = 0;
    for (const std::string &m : messages_shown())
        if (m == "Undo history is full: oldest steps dropped") told++;
    EXPECT_EQ(told, 1);
    long steps = journal_undo_count();
    EXPECT_GT(steps, 100);
    EXPECT_LT(steps, 3000);
    undo_steps(static_cast<int>(steps));
    EXPECT_EQ(journal_undo_count(), 0);
    line("undo");
    EXPECT_EQ(std::string(last_message()), "Nothing to undo");
}

TEST(Undo, AStepTooBigToKeepSaysSoAndEndsTheHistory) {
    // A merge of more than the bound, over cells that earlier steps changed and beside them,
    // with and without a step waiting to be redone.
    for (bool redo_waiting : {false, true}) {
        fresh_sheet();
        forget_host_record();
        scratch_dir dir;
        std::string csv = dir / "x.csv";
        std::string text;
        for (int r = 0; r < 30000; r++)
            text += std::to_string(r) + ",label " + std::to_string(r) + ",3\n";
        spit(csv, text);
        line("set undomemory = 1");
        line("let A0 = 1");
        line("let B5 = 7");
        if (redo_waiting) line("undo");
        sheet_modified = 0;
        line("merge \"" + csv + "\"");
        EXPECT_EQ(std::string(last_message()), "Too big to undo: merge \"" + csv + "\"");
        EXPECT_EQ(journal_undo_count(), 0);
        EXPECT_EQ(journal_redo_count(), 0);
        EXPECT_LT(journal_bytes(), 1000u);
        EXPECT_GT(sheet_modified, 0);
        std::string merged = saved_text();
        EXPECT_NE(merged.find("let A29999 = 29999\n"), std::string::npos);
        line("undo");
        EXPECT_EQ(std::string(last_message()), "Nothing to undo");
        EXPECT_EQ(saved_text(), merged);
        // The history starts again after it.
        line("let C0 = 9");
        line("undo");
        EXPECT_EQ(saved_text(), merged);
        EXPECT_EQ(std::string(last_message()), "Undone: let C0");
    }
}

TEST(Undo, AStepCostsWhatItChanged) {
    fresh_sheet();
    for (int r = 0; r < 20000; r++)
        store_value(("A" + std::to_string(r)).c_str(), r);
    size_t before = journal_bytes();
    line("let A100 = 5");
    EXPECT_LT(journal_bytes() - before, 600u);
    before = journal_bytes();
    key_action(10, 0, [] { delete_rows(1); });
    EXPECT_LT(journal_bytes() - before, 4000u);
}

namespace {

// The cells as reading sees them, without making a record for any: position, value bits,
// label, content flags, error state and whether a formula is there.
std::string cells_seen() {
    std::string text;
    for_each_cell_view(0, 0, MAX_ROWS - 1, MAX_COLS - 1, [&text](const cell *p) {
        uint64_t bits;
        memcpy(&bits, &p->value, sizeof bits);
        text += std::to_string(p->row()) + "," + std::to_string(p->column()) + ":" +
                std::to_string(bits) + ":" + (p->label != nullptr ? p->label : "-") + ":" +
                std::to_string(p->flags &
                               (HAS_VALUE | STRING_FORMULA | FLUSH_LEFT | LOCKED | CENTRED)) +
                ":" + std::to_string(p->error_kind) + (p->expression != nullptr ? "f" : "") + "\n";
    });
    return text;
}

int bare_numbers() {
    int count = 0;
    for (int r = 0; r <= max_used_row; r++)
        for (int c = 0; c <= max_used_col; c++) {
            cell scratch;
            count += cell_view(r, c, scratch) == &scratch;
        }
    return count;
}

std::string random_csv(std::mt19937 &rng) {
    const char *fields[] = {"", "0", "-2", "17", "2.5", "-0", "1e300", "text", "\"a,b\"", "007"};
    std::string text;
    for (int r = 0; r < 12; r++)
        for (int c = 0; c < 6; c++)
            text += std::string(fields[rng() % 10]) + (c < 5 ? "," : "\n");
    return text;
}

} // namespace

// Numbers read from CSV into empty places are kept without records until asked for; whatever
// is done with them, and undone, the sheet is what it is when every number has its record.
TEST(Undo, NumbersReadWithoutRecordsActAsRecords) {
    scratch_dir dir;
    std::string merge_file = dir / "part.dat", csv_file = dir / "data.csv";
    spit(merge_file, "let B2 = 7\nlet C3 = B2*3\nleftstring A5 = \"merged\"\nhide 6\n");
    for (unsigned seed = 1; seed <= 100; seed++) {
        std::mt19937 text_rng(seed);
        spit(csv_file, random_csv(text_rng));
        std::vector<std::string> seen[2], saved[2];
        for (int bare = 0; bare < 2; bare++) {
            fresh_sheet();
            FILE *in = fopen(csv_file.c_str(), "r");
            ASSERT_NE(in, nullptr);
            // Read inside a recorded step, every number gets its record at once.
            if (!bare) journal_begin();
            read_csv(in);
            if (!bare) {
                journal_end();
                journal_forget();
            }
            fclose(in);
            settle();
            int held = bare_numbers();
            if (bare)
                ASSERT_GT(held, 0) << "seed " << seed;
            else
                ASSERT_EQ(held, 0) << "seed " << seed;
            // A save writes them without making their records.
            saved[bare].push_back(saved_text());
            ASSERT_EQ(bare_numbers(), held) << "seed " << seed;
            std::mt19937 rng(seed);
            for (int i = 0; i < 30; i++) {
                random_change(rng, merge_file);
                seen[bare].push_back(cells_seen());
            }
            saved[bare].push_back(saved_text());
            while (journal_undo_count() > 0)
                line("undo");
            saved[bare].push_back(saved_text());
        }
        for (size_t i = 0; i < seen[0].size(); i++)
            ASSERT_EQ(seen[1][i], seen[0][i]) << "seed " << seed << " change " << i;
        EXPECT_EQ(saved[1], saved[0]) << "seed " << seed;
    }
}

// An insert that pushes the empty records a whole-row or whole-column range names off the
// table comes back exactly, and the formulas go on reading what the cells hold.
TEST(Undo, InsertsPastEmptyCellsAtTheEndGoBackExactly) {
    for (bool rows : {true, false}) {
        fresh_sheet();
        line("let A0 = @sum(B0:B1048575)+@sum(C1:ZZ1)+ZZ2+B1048574");
        line("let B3 = 2");
        line("let D1 = 5");
        line("let B1048574 = 1");
        line("erase B1048574");
        std::string before;
        state_before_step = &before;
        key_action(2, 2, [&] { rows ? insert_rows(2) : void(insert_columns(cursor_col, 2)); });
        state_before_step = nullptr;
        std::string after = saved_text();
        EXPECT_EQ(value_of("A0"), 7) << rows;
        line("undo");
        EXPECT_EQ(without_cursor(saved_text()), without_cursor(before)) << rows;
        expect_records_in_place();
        line("redo");
        EXPECT_EQ(without_cursor(saved_text()), without_cursor(after)) << rows;
        expect_records_in_place();
        // The last row now stands for the cell pushed off it.
        line(rows ? "let B1048575 = 10" : "let B1048574 = 10");
        line(rows ? "let ZZ4 = 100" : "let ZZ2 = 100");
        EXPECT_EQ(value_of("A0"), 127) << rows;
        line("undo");
        line("undo");
        line("undo");
        EXPECT_EQ(without_cursor(saved_text()), without_cursor(before)) << rows;
        line("let B1048574 = 20");
        EXPECT_EQ(value_of("A0"), 47) << rows;
    }
}
