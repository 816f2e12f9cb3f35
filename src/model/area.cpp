// Corner sorting for rectangles of the sheet.
#include "model/area.h"

#include "model/cell_table.h"

// Rows and columns are swapped independently: corners (5, 3) and (2, 7) give r1 2, c1 3, r2 5, c2
// 7.
area sorted_area(int r1, int c1, int r2, int c2) {
    area a{r1, c1, r2, c2};
    if (a.r1 > a.r2) {
        a.r1 = r2;
        a.r2 = r1;
    }
    if (a.c1 > a.c2) {
        a.c1 = c2;
        a.c2 = c1;
    }
    return a;
}

// Each record's own row and column are read, so the two cells may come in either order.
area sorted_area(const cell *a, const cell *b) {
    return sorted_area(a->row(), a->column(), b->row(), b->column());
}
