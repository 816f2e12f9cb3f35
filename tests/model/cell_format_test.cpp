// Picture formats beside the records: each cell finds its own through any number of others
// coming and going, and clearing a cell takes its format away.
#include <gtest/gtest.h>

#include <string>

#include "model/alloc.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "support/sheet.h"

TEST(CellFormat, EachCellKeepsItsOwnThroughGrowthAndRemoval) {
    fresh_sheet();
    const int n = 1000;
    auto text = [](int r) { return "0." + std::string(static_cast<size_t>(r % 7), '0'); };
    for (int r = 0; r < n; r++)
        set_cell_format(cell_at(r, 1), velaxstrdup(text(r).c_str()));
    // Every other one removed, half of those by clearing the cell, the rest replaced.
    for (int r = 0; r < n; r += 2) {
        if (r % 4 == 0)
            clear_cell(cell_at(r, 1));
        else
            set_cell_format(cell_at(r, 1), nullptr);
    }
    set_cell_format(cell_at(1, 1), velaxstrdup("#"));
    for (int r = 0; r < n; r++) {
        const char *f = cell_format(cell_at(r, 1));
        if (r % 2 == 0)
            EXPECT_EQ(f, nullptr) << r;
        else
            EXPECT_STREQ(f, r == 1 ? "#" : text(r).c_str()) << r;
    }
    EXPECT_EQ(cell_format(cell_at(0, 2)), nullptr) << "a cell never formatted";
    fresh_sheet();
    EXPECT_EQ(cell_format(cell_at(1, 1)), nullptr) << "a new sheet keeps none";
}
