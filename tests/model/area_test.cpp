// Rectangles given by two opposite corners in any order.
#include <gtest/gtest.h>

#include "model/area.h"
#include "model/cell_table.h"
#include "support/sheet.h"

namespace {

TEST(Area, CornersAreSortedWhicheverWayTheyAreGiven) {
    struct {
        int r1, c1, r2, c2;
    } corners[] = {
        {1, 2, 5, 7}, // top-left to bottom-right
        {5, 7, 1, 2}, // bottom-right to top-left
        {1, 7, 5, 2}, // top-right to bottom-left
        {5, 2, 1, 7}, // bottom-left to top-right
    };
    for (const auto &k : corners) {
        area a = sorted_area(k.r1, k.c1, k.r2, k.c2);
        EXPECT_EQ(a.r1, 1);
        EXPECT_EQ(a.c1, 2);
        EXPECT_EQ(a.r2, 5);
        EXPECT_EQ(a.c2, 7);
    }
    area one = sorted_area(3, 4, 3, 4);
    EXPECT_EQ(one.r1, 3);
    EXPECT_EQ(one.r2, 3);
    EXPECT_EQ(one.c1, 4);
    EXPECT_EQ(one.c2, 4);
}

TEST(Area, FromTwoCells) {
    fresh_sheet();
    area a = sorted_area(cell_at(9, 1), cell_at(2, 6));
    EXPECT_EQ(a.r1, 2);
    EXPECT_EQ(a.c1, 1);
    EXPECT_EQ(a.r2, 9);
    EXPECT_EQ(a.c2, 6);
}

} // namespace
