// Functions over ranges and money: lookups (@lookup, @hlookup, @vlookup), positional reads
// (@index, @stindex), the annuity formulas (@pv, @fv, @pmt), and whether a tree is a number or
// a string. Ranges arrive normalised: r1 <= r2 and c1 <= c2.
#pragma once

struct expr_node;

// What a tree stands for: a number or a string.
enum class value_kind { number, string };
value_kind expression_kind(expr_node *e);

// Searches for e (unevaluated; searched as a number or a string by its kind) in the range.
// A non-zero row offset steps along the first row and takes the result that many rows below
// it; a non-zero column offset steps down the first column and takes the result that many
// columns right of it. With both offsets 0 there is no direction: ERROR, 0.
double lookup_in_range(expr_node *e, int r1, int c1, int r2, int c2, int row_offset,
                       int col_offset);
// The value at 1-based position k of a one-row or one-column range; 0 outside.
double index_in_range(double k, int r1, int c1, int r2, int c2);
// The label at position k, as an owned string; null when there is none.
char *stindex_in_range(double k, int r1, int c1, int r2, int c2);

// kind is OP_PV, OP_FV or OP_PMT; a amount, b rate per period, c number of periods.
double finfunc(int kind, double a, double b, double c);
