// Commands on cells and ranges: emptying, labelling and copying cells, the let and label
// assignments, erase, value, copy, fill, lock, fmt, and the goto and search family.
#pragma once
#include "eval/eval.h"

struct cell;
struct expr_node;
struct named_range;

// Copies value, flags, label, format and the formula (moved by the offsets) into dest.
void copy_cell(cell *dest, const cell *src, int row_offset, int col_offset);
// Releases every unlocked cell of the rectangle onto the deleted-cell list.
void erase_area(int first_row, int first_col, int last_row, int last_col);
// Drops the formulas of the rectangle's cells, keeping their last results.
void value_area(int first_row, int first_col, int last_row, int last_col);

// let: the tree becomes the cell's formula, or its value when it is constant.
void assign_number(cell *c, expr_node *tree);
// label (centred), leftstring (left), rightstring (right).
void assign_text(cell *c, expr_node *tree, alignment how);
// What let and the label commands do with a constant: the value (a string formula and the
// label stay), or the text as the label with that alignment (in place of a string formula).
// Neither evaluates anything nor looks at locks.
void assign_value(cell *c, double value);
void assign_label(cell *c, const char *text, alignment how);

// The range commands take two opposite corners in any order.
void erase_range(cell *a, cell *b);
void copy_range(cell *dest_a, cell *dest_b, cell *src_a, cell *src_b);
// Copies the source rectangle with its top-left corner at (dest_row, dest_col).
void copy_block(int dest_row, int dest_col, int first_row, int first_col, int last_row,
                int last_col);
void fill_range(cell *a, cell *b, double start, double increment);
void lock_range(cell *a, cell *b);
void unlock_range(cell *a, cell *b);
// fmt: the picture format of every cell of the range; an empty text removes it.
void format_range(cell *a, cell *b, const char *format);
// define with autolabel: a name for a single cell labels the empty cell to its left.
void label_named_cell(const named_range *n);

// The sheet keys that change cells. Clears count cells from the cursor, along the row or down
// the column by calc_order; locked ones stay.
void clear_cells(int count);
// Copies the cell at (from_row, from_col) into count cells from the cursor along its row,
// references shifted.
void copy_cell_along_row(int from_row, int from_col, int count);
// Adds by to the number of the cell at (row, column). A cell with no record, or that holds a
// number formula, is left as it is; so is a locked one (the cell's lock says so).
enum class increment_result { no_cell, formula, locked, done };
increment_result increment_cell(int row, int column, double by);

// What a bare goto repeats: nothing, a search for a number or an error state, a search for
// text, or a goto to a cell.
enum class search_kind { none, number, text, cell };
// The remembered goto or search that a bare goto repeats.
struct search_memory {
    search_kind kind;
    double value;          // number
    error_code error_kind; // number: NO_ERROR a number, else the cells failed so
    char *pattern;         // text, owned
    int row, column;       // cell
};
extern search_memory last_search;

void goto_cell(int row, int column);
// With an error code other than NO_ERROR the cells failed that way are searched, not the value.
void search_number(double value, error_code error_kind);
// Takes ownership of the pattern.
void search_text(char *pattern);
void repeat_search();
void forget_search();
