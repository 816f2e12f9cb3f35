// A rectangle of the sheet by its two corners. Ranges may be written from any corner to the
// opposite one; everything that walks or writes a rectangle first puts its corners in order.
#pragma once

struct cell;

struct area {
    int r1, c1, r2, c2; // top-left (r1, c1) and bottom-right (r2, c2) when sorted
};

// The rectangle spanned by two opposite corners given in any order: r1 <= r2 and c1 <= c2.
area sorted_area(int r1, int c1, int r2, int c2);
area sorted_area(const cell *a, const cell *b);
