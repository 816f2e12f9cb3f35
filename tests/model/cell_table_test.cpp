// The cell table: records on demand, growth rules, recycling, locks and the allocator's guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "edit/decompile.h"
#include "edit/rowcol.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/references.h"
#include "support/sheet.h"

// Runs in a child process: a table of the full length is large, and the table only grows.
TEST(CellTableDeathTest, StopsLengtheningAtTheLastWritableRow) {
    fresh_sheet();
    EXPECT_EXIT(
        {
            cell *c = cell_at(MAX_ROWS + 40000, 0);
            bool ok = table_rows == MAX_ROWS && c->row() == MAX_ROWS - 1 &&
                      !grow_table(growth::rows, MAX_ROWS + 5, 0) &&
                      std::string(last_message()) == "The table can't be any longer";
            exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CellTable, NewTableOnAnEightyByTwentyFiveScreen) {
    fresh_sheet();
    EXPECT_GE(table_rows, 100);
    EXPECT_GE(table_cols, 30);
    EXPECT_EQ(column_width[5], 10);
    EXPECT_EQ(column_precision[5], 2);
    EXPECT_EQ(column_format_kind[5], 0);
}

TEST(CellTable, NegativePositionsMeanTheFirstCell) {
    fresh_sheet();
    cell *c = cell_at(-3, -1);
    EXPECT_EQ(c, cell_at(0, 0));
    EXPECT_EQ(c->row(), 0);
    EXPECT_EQ(c->column(), 0);
}

TEST(CellTable, NewRecordIsEmptyAndStaysPut) {
    fresh_sheet();
    cell *c = cell_at(4, 3);
    EXPECT_EQ(c->value, 0.0);
    EXPECT_EQ(c->label, nullptr);
    EXPECT_EQ(c->expression, nullptr);
    EXPECT_EQ(c->flags, 0);
    EXPECT_EQ(c->row(), 4);
    EXPECT_EQ(c->column(), 3);
    EXPECT_EQ(cell_at(4, 3), c);
    EXPECT_GE(max_used_row, 4);
    EXPECT_GE(max_used_col, 3);
}

namespace {

uint64_t bits_of(double x) {
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

} // namespace

TEST(CellTable, BareNumbersKeepEveryBitAndGetARecordWhenAsked) {
    fresh_sheet();
    const double values[] = {0.0, -0.0, -2.0, 1.5, 1e308, 5e-324, -1e-300, 1.0 / 0.0, -1.0 / 0.0};
    int row = 0;
    for (double x : values) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(place_bare_number(row, 1, x));
        cell scratch;
        const cell *view = cell_view(row, 1, scratch);
        ASSERT_EQ(view, &scratch); // read without a record
        EXPECT_EQ(record_if_any(row, 1), nullptr);
        EXPECT_EQ(bits_of(view->value), bits_of(x));
        EXPECT_EQ(view->flags & ~CHANGED, HAS_VALUE);
        EXPECT_EQ(view->label, nullptr);
        EXPECT_EQ(view->expression, nullptr);
        cell *c = cell_if_any(row, 1);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(bits_of(c->value), bits_of(x));
        EXPECT_EQ(c->row(), row);
        EXPECT_EQ(c->column(), 1);
        EXPECT_EQ(cell_view(row, 1, scratch), c);
        EXPECT_EQ(record_if_any(row, 1), c);
        EXPECT_EQ(cell_at(row, 1), c);
        row++;
    }
    EXPECT_EQ(max_used_row, row - 1);
    // A NaN whose bare form reads as an address, a place already taken and a place changed
    // while an undo step is recorded all need a record.
    uint64_t address_like = 0x7FF1000000001234ULL;
    double nan;
    memcpy(&nan, &address_like, sizeof nan);
    EXPECT_FALSE(place_bare_number(20, 0, nan));
    EXPECT_EQ(cell_if_any(20, 0), nullptr);
    EXPECT_FALSE(place_bare_number(0, 1, 7.0));
    EXPECT_FALSE(place_bare_number(MAX_ROWS, 0, 7.0));
    EXPECT_FALSE(place_bare_number(0, MAX_COLS, 7.0));
    EXPECT_EQ(max_used_col, 1);
    journal_begin();
    EXPECT_FALSE(place_bare_number(21, 0, 7.0));
    journal_end();
    EXPECT_EQ(cell_if_any(21, 0), nullptr);
}

TEST(CellTable, BareNumbersMoveWithRowsAndColumnsAndGoWithTheSheet) {
    fresh_sheet();
    ASSERT_TRUE(place_bare_number(5, 2, 42.0));
    cell *neighbour = cell_at(5, 3);
    shift_rows(5, max_used_row, 3);
    cell scratch;
    EXPECT_EQ(cell_view(5, 2, scratch), nullptr);
    ASSERT_EQ(cell_view(8, 2, scratch), &scratch);
    EXPECT_EQ(scratch.value, 42.0);
    EXPECT_EQ(neighbour->row(), 8);
    shift_columns(2, max_used_col, 4);
    EXPECT_EQ(cell_view(8, 2, scratch), nullptr);
    ASSERT_EQ(cell_view(8, 6, scratch), &scratch);
    EXPECT_EQ(scratch.row(), 8);
    EXPECT_EQ(scratch.column(), 6);
    EXPECT_EQ(neighbour->column(), 7);
    // Walks that read pass copies; walks of records pass bare numbers by.
    int viewed = 0, records = 0;
    // The moves leave the used extent to their callers.
    max_used_row = 8;
    max_used_col = 7;
    for_each_cell_view(0, 0, MAX_ROWS - 1, MAX_COLS - 1, [&viewed](const cell *) { viewed++; });
    for_each_record(0, 0, MAX_ROWS - 1, MAX_COLS - 1, [&records](cell *) { records++; });
    EXPECT_EQ(viewed, 2);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(cell_view(8, 6, scratch), &scratch);
    reset_sheet();
    EXPECT_EQ(cell_view(8, 6, scratch), nullptr);
}

// Row and column moves against a plain model of the sheet: cells spread over many tiles
// (records and bare numbers), rows and columns inserted and deleted by amounts below, at and past
// a tile's length, from inside a tile and from its start, and rows moved over only a part of the
// sheet. Records taken out of the table keep the position they left.
TEST(CellTable, MovesAgreeWithAPlainModel) {
    std::mt19937 rng(7);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int amounts[] = {1, 2, 5, 127, 128, 129, 255, 256, 300, 1000};
    for (int round = 0; round < 120; round++) {
        fresh_sheet();
        std::map<std::pair<int, int>, cell *> records;
        std::map<std::pair<int, int>, double> bare;
        std::vector<std::pair<cell *, std::pair<int, int>>> out;
        int cells = 50 + pick(400), height = 100 + pick(3000), width = 1 + pick(6);
        for (int i = 0; i < cells; i++) {
            int r = pick(height), c = pick(width);
            if (records.count({r, c}) || bare.count({r, c})) continue;
            if (pick(2) == 0) {
                cell *p = cell_at(r, c);
                p->value = i;
                records[{r, c}] = p;
            } else if (place_bare_number(r, c, 0.5 + i)) {
                bare[{r, c}] = 0.5 + i;
            }
        }
        for (int step = 0; step < 12; step++) {
            bool rows = pick(4) != 0;
            int extent = rows ? max_used_row : max_used_col;
            int limit = rows ? MAX_ROWS : MAX_COLS;
            int n = rows ? amounts[pick(10)] : 1 + pick(3);
            int first = pick(extent + 3);
            auto moved = [&](std::pair<int, int> at, int by) {
                int &k = rows ? at.first : at.second;
                if (k >= first) k += by;
                return at;
            };
            if (rows && pick(5) == 0 && first < max_used_row) {
                // A part of the rows moves down onto rows that hold nothing.
                int last = first + pick(max_used_row - first);
                bool clear = true;
                for (auto &m : records)
                    if (m.first.first > last && m.first.first <= last + n) clear = false;
                for (auto &m : bare)
                    if (m.first.first > last && m.first.first <= last + n) clear = false;
                if (!clear || last + n >= MAX_ROWS) continue;
                if (last + n >= table_rows) grow_table(growth::rows, last + n, 0);
                shift_rows(first, last, n);
                auto part = [&](std::pair<int, int> at) {
                    if (at.first >= first && at.first <= last) at.first += n;
                    return at;
                };
                std::map<std::pair<int, int>, cell *> r2;
                std::map<std::pair<int, int>, double> b2;
                for (auto &m : records)
                    r2[part(m.first)] = m.second;
                for (auto &m : bare)
                    b2[part(m.first)] = m.second;
                records.swap(r2);
                bare.swap(b2);
                if (last + n > max_used_row) max_used_row = last + n;
            } else if (pick(2) == 0) {
                // Insert: everything from first on moves n on.
                if (first > extent) first = extent;
                if (extent + n >= limit) continue;
                if (rows) {
                    if (extent + n >= table_rows) grow_table(growth::rows, extent + n, 0);
                    shift_rows(first, extent, n);
                    max_used_row = extent + n;
                } else {
                    if (extent + n >= table_cols) grow_table(growth::columns, 0, extent + n);
                    shift_columns(first, extent, n);
                    max_used_col = extent + n;
                }
                std::map<std::pair<int, int>, cell *> r2;
                std::map<std::pair<int, int>, double> b2;
                for (auto &m : records)
                    r2[moved(m.first, n)] = m.second;
                for (auto &m : bare)
                    b2[moved(m.first, n)] = m.second;
                records.swap(r2);
                bare.swap(b2);
            } else {
                // Delete n lines at first: their cells leave, the rest moves back.
                if (first > extent) continue;
                if (n > extent - first + 1) n = extent - first + 1;
                std::map<std::pair<int, int>, cell *> r2;
                std::map<std::pair<int, int>, double> b2;
                for (auto &m : records) {
                    int k = rows ? m.first.first : m.first.second;
                    if (k >= first && k < first + n) {
                        ASSERT_EQ(unlink_cell(m.first.first, m.first.second), m.second);
                        out.push_back({m.second, m.first});
                    } else {
                        r2[k >= first + n ? moved(m.first, -n) : m.first] = m.second;
                    }
                }
                for (auto &m : bare) {
                    int k = rows ? m.first.first : m.first.second;
                    if (k >= first && k < first + n)
                        unlink_cell(m.first.first, m.first.second);
                    else
                        b2[k >= first + n ? moved(m.first, -n) : m.first] = m.second;
                }
                records.swap(r2);
                bare.swap(b2);
                if (rows) {
                    shift_rows(first + n, extent, -n);
                    max_used_row = std::max(0, extent - n);
                } else {
                    shift_columns(first + n, extent, -n);
                    max_used_col = std::max(0, extent - n);
                }
            }
            for (auto &m : records) {
                ASSERT_EQ(record_if_any(m.first.first, m.first.second), m.second)
                    << "round " << round << " step " << step;
                ASSERT_EQ(m.second->row(), m.first.first);
                ASSERT_EQ(m.second->column(), m.first.second);
            }
            cell scratch;
            for (auto &m : bare) {
                ASSERT_EQ(cell_view(m.first.first, m.first.second, scratch), &scratch)
                    << "round " << round << " step " << step;
                ASSERT_EQ(scratch.value, m.second);
            }
            size_t seen = 0;
            for_each_cell_view(0, 0, MAX_ROWS - 1, MAX_COLS - 1, [&seen](const cell *) { seen++; });
            ASSERT_EQ(seen, records.size() + bare.size()) << "round " << round << " step " << step;
            for (auto &o : out) {
                ASSERT_EQ(o.first->row(), o.second.first);
                ASSERT_EQ(o.first->column(), o.second.second);
            }
        }
    }
}

// A tile starts with room for a few cells and is made again whole when more arrive, under a
// walk too: the walk follows the tile to its new place and meets every cell once.
TEST(CellTable, ATileThatGrowsUnderAWalkKeepsEveryCell) {
    fresh_sheet();
    for (int r = 0; r < 8; r++)
        cell_at(130 + r * 3, 2)->value = r;
    std::vector<int> seen;
    for_each_cell(128, 2, 255, 2, [&seen](cell *p) {
        seen.push_back(p->row());
        // The first visit fills the tile past its room.
        if (seen.size() == 1)
            for (int r : {140, 141, 150})
                cell_at(r, 2)->value = r;
    });
    EXPECT_EQ(seen, (std::vector<int>{130, 133, 136, 139, 140, 141, 142, 145, 148, 150, 151}));
    for (int r = 0; r < 8; r++) {
        ASSERT_NE(cell_if_any(130 + r * 3, 2), nullptr);
        EXPECT_EQ(cell_if_any(130 + r * 3, 2)->value, r);
        EXPECT_EQ(cell_if_any(130 + r * 3, 2)->row(), 130 + r * 3);
    }
    EXPECT_EQ(cell_if_any(131, 2), nullptr);
}

TEST(CellTable, EveryRecordHasANumberThatLeadsBackToIt) {
    fresh_sheet();
    std::vector<record_number> seen;
    for (int r = 0; r < 3000; r++)
        for (int c = 0; c < 3; c++) {
            cell *p = cell_at(r, c);
            record_number n = number_of(p);
            ASSERT_NE(n, 0u);
            ASSERT_EQ(record_at(n), p);
            seen.push_back(n);
        }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(CellTable, GrowsByRowsInStepsOfThirtyBeyondTheWantedRow) {
    // The table is created once per process; grow from wherever it stands.
    fresh_sheet();
    int rows = table_rows;
    cell_at(rows + 50, 2);
    EXPECT_EQ(table_rows, rows + 50 + 30);
    rows = table_rows;
    cell_at(rows, 0); // just past the end: one step of 30 beyond the current size
    EXPECT_EQ(table_rows, rows + 30);
}

TEST(CellTable, StopsWideningAtColumnZZ) {
    fresh_sheet();
    cell *c = cell_at(0, 701);
    EXPECT_EQ(table_cols, MAX_COLS);
    EXPECT_EQ(c->column(), 701);
    EXPECT_FALSE(grow_table(growth::columns, 0, 0));
    EXPECT_STREQ(last_message(), "The table can't be any wider");
    // A column past ZZ is clamped to the last one.
    EXPECT_EQ(cell_at(1, 800), cell_at(1, 701));
}

TEST(CellTable, DeletedCellsWaitThenAreRecycled) {
    fresh_sheet();
    cell *first = cell_at(1, 1);
    first->value = 7;
    first->flags |= HAS_VALUE | LOCKED;
    unlink_cell(1, 1);
    release_cell(first);
    EXPECT_TRUE(first->flags & ON_DELETE_LIST);
    EXPECT_FALSE(first->flags & LOCKED) << "releasing a locked cell clears its lock";
    EXPECT_EQ(first->value, 7) << "a deleted cell keeps its contents for a pull";

    cell *second = cell_at(2, 2);
    second->value = 9;
    recycle_deleted_cells(); // the next deletion starts by recycling the last one
    unlink_cell(2, 2);
    release_cell(second);
    ASSERT_EQ(deleted_cell_count(), 1);
    EXPECT_EQ(deleted_cell(0), second);
    EXPECT_EQ(second->value, 9);

    cell *reused = cell_at(5, 5);
    EXPECT_EQ(reused, first) << "the cleared record is handed out again";
    EXPECT_EQ(reused->value, 0.0);
    EXPECT_EQ(reused->flags, 0);
}

TEST(CellTable, ReferencesToRemovedCellsFollowThePosition) {
    fresh_sheet();
    cell *target = cell_at(5, 1);
    cell *holder = cell_at(0, 0);
    holder->expression = new_ref_node(OP_REF, cell_ref{0, target});
    // A range with one corner removed: only that corner moves, and the marks stay.
    cell *kept = cell_at(9, 3), *corner = cell_at(7, 2);
    cell *range_holder = cell_at(0, 1);
    range_holder->expression =
        new_range_node(OP_SUM, range_ref{{ROW_FIXED, kept}, {COL_FIXED | ROW_FIXED, corner}});
    unlink_cell(5, 1);
    release_cell(target);
    unlink_cell(7, 2);
    release_cell(corner);
    sync_references();
    EXPECT_NE(holder->expression->target(), target);
    EXPECT_EQ(holder->expression->target(), cell_at(5, 1));
    range_ref r = range_of(range_holder->expression);
    EXPECT_EQ(r.from.target, kept);
    EXPECT_EQ(r.from.fixed, ROW_FIXED);
    EXPECT_NE(r.to.target, corner);
    EXPECT_EQ(r.to.target, cell_at(7, 2));
    EXPECT_EQ(r.to.fixed, COL_FIXED | ROW_FIXED);
    for (cell *c : {holder, range_holder}) {
        free_expression(c->expression);
        c->expression = nullptr;
    }
}

TEST(CellTable, Locks) {
    fresh_sheet();
    EXPECT_FALSE(refuse_if_locked(3, 2));
    cell_at(3, 2)->flags |= LOCKED;
    EXPECT_TRUE(refuse_if_locked(3, 2));
    EXPECT_STREQ(last_message(), "Cell C3 is locked");
    EXPECT_FALSE(any_locked_in_range(0, 0, 2, 5));
    EXPECT_TRUE(any_locked_in_range(0, 0, 3, 2));
    cell_at(3, 2)->flags &= ~LOCKED;
}

TEST(Allocator, GuardedBlocks) {
    char *p = static_cast<char *>(velaxmalloc(10));
    p = static_cast<char *>(velaxrealloc(p, 5000));
    p[4999] = 'x';
    velaxfree(p);
    char *q = static_cast<char *>(velaxrealloc(nullptr, 3));
    velaxfree(q);
}

TEST(AllocatorDeathTest, ForeignOrNullBlocksAreFatal) {
    EXPECT_EXIT(velaxfree(nullptr), testing::ExitedWithCode(1), "velaxfree: NULL");
    static double foreign[4];
    EXPECT_EXIT(velaxfree(&foreign[2]), testing::ExitedWithCode(1),
                "velaxfree: storage not malloc'ed");
    EXPECT_EXIT(velaxrealloc(&foreign[2], 8), testing::ExitedWithCode(1),
                "velaxrealloc: storage not velaxmalloc'ed");
}

// After a column is deleted its formulas may still name released records; a later deletion
// recycles those records, and the relink that follows must still re-point the formulas rather
// than leave them on records that cell_at hands out again for other cells.
TEST(CellTable, ReferencesToRecycledCellsAreRepointed) {
    fresh_sheet();
    run_line("let C0 = 5");
    run_line("let E0 = C0+1");
    delete_columns(2, 1);
    run_line("erase A5");
    run_line("let H9 = 7");
    run_line("let H8 = 9");
    cell *formula = cell_at(0, 3);
    ASSERT_NE(formula->expression, nullptr);
    const cell *target = formula->expression->left()->target();
    EXPECT_EQ(target->row(), 0);
    EXPECT_EQ(target->column(), 2);
}

// The walk over a rectangle meets every record once, row by row, and passes empty stretches
// by; the cells sit across the edges of the table's tiles and blocks.
TEST(CellTable, WalkMeetsEveryRecordInRowOrder) {
    fresh_sheet();
    const int places[][2] = {{0, 0},    {127, 3},    {128, 3},  {4095, 1},
                             {4096, 0}, {4096, 701}, {5000, 2}, {1048575, 701}};
    for (auto &p : places)
        cell_at(p[0], p[1]);
    std::vector<std::pair<int, int>> seen;
    for_each_cell(0, 0, MAX_ROWS - 1, MAX_COLS - 1,
                  [&seen](cell *p) { seen.emplace_back(p->row(), p->column()); });
    std::vector<std::pair<int, int>> expected;
    for (auto &p : places)
        expected.emplace_back(p[0], p[1]);
    EXPECT_EQ(seen, expected);
    seen.clear();
    for_each_cell(128, 1, 4096, 3, [&seen](cell *p) { seen.emplace_back(p->row(), p->column()); });
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{128, 3}, {4095, 1}}));
    seen.clear();
    for_each_cell_by_columns(0, 0, 5000, 3,
                             [&seen](cell *p) { seen.emplace_back(p->row(), p->column()); });
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {0, 0}, {4096, 0}, {4095, 1}, {5000, 2}, {127, 3}, {128, 3}}));
}

// Two cells at the far corners of the table make only a few tiles, and emptying their slots
// leaves nothing behind.
TEST(CellTable, FarCornersHoldTheirRecords) {
    fresh_sheet();
    cell *first = cell_at(0, 0);
    cell *last = cell_at(MAX_ROWS - 1, MAX_COLS - 1);
    EXPECT_EQ(last->row(), MAX_ROWS - 1);
    EXPECT_EQ(last->column(), MAX_COLS - 1);
    EXPECT_EQ(cell_if_any(MAX_ROWS - 1, MAX_COLS - 1), last);
    EXPECT_EQ(cell_if_any(MAX_ROWS - 2, MAX_COLS - 1), nullptr);
    EXPECT_EQ(table_tile(MAX_ROWS / 2, 5), nullptr);
    EXPECT_EQ(unlink_cell(0, 0), first);
    release_cell(first);
    EXPECT_EQ(cell_if_any(0, 0), nullptr);
    EXPECT_EQ(unlink_cell(0, 0), nullptr);
    EXPECT_EQ(unlink_cell(MAX_ROWS / 2, 5), nullptr);
}
