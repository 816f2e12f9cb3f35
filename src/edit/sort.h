// sort: the rows of a rectangle put in order by key columns. Each row moves whole, as if
// copied to its new place and its old place erased.
#pragma once
#include <cstddef>

struct cell;

struct sort_key {
    int column;
    bool descending;
};

// Reorders the rows of the rectangle with corners a and b (in any order) by the keys, the first
// key first; rows with equal keys keep their order. Refused, changing nothing, when a key
// column lies outside the rectangle or a cell of it is locked.
void sort_rows(cell *a, cell *b, const sort_key *keys, size_t count);
