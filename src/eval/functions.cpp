// Functions over ranges and money: the lookups, the positional reads @index and @stindex, the
// annuity formulas, and the test that tells a number-valued tree from a string-valued one.
#include "eval/functions.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "eval/eval.h"
#include "eval/strings.h"
#include "lang/functions_table.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/host.h"

namespace {

const char *const lookup_range_message = " range specified to @[hv]lookup";

// Truncation toward zero for positions; not-a-number and huge values land far outside any
// table, where they find nothing.
int64_t position_of(double k) {
    if (k != k) return 0;
    if (k >= 1.0e12) return INT64_C(1000000000000);
    if (k <= -1.0e12) return -INT64_C(1000000000000);
    return static_cast<int64_t>(k);
}

cell *cell_at_position(int64_t row, int64_t col) {
    if (row < 0 || col < 0 || row >= table_rows || col >= table_cols) return nullptr;
    return cell_if_any(static_cast<int>(row), static_cast<int>(col));
}

struct search {
    int r1, c1, r2, c2;
    int row_offset, col_offset;
};

// The cell a match at (row, col) takes its result from; null when that position is empty. A
// position outside the table is reported, and the matching cell itself stands in for it;
// *outside tells which happened.
const cell *result_cell(const search &s, const cell *match, int row, int col, bool *outside) {
    int64_t rr = s.row_offset != 0 ? int64_t{s.r1} + s.row_offset : row;
    int64_t rc = s.col_offset != 0 ? int64_t{s.c1} + s.col_offset : col;
    *outside = rr < 0 || rc < 0 || rr >= table_rows || rc >= table_cols;
    if (!*outside) return cell_at_position(rr, rc);
    show_message("%s", lookup_range_message);
    eval_error = ERROR;
    return match;
}

double numeric_search(const search &s, double key) {
    double result = 0;
    for (int row = s.r1, col = s.c1; row <= s.r2 && col <= s.c2;) {
        const cell *c = cell_if_any(row, col);
        if (c != nullptr && (c->flags & HAS_VALUE)) {
            // A greater value, or one that cannot be compared, ends the search.
            if (!(c->value <= key)) break;
            // A result position without a number leaves the result as it was.
            bool outside;
            const cell *target = result_cell(s, c, row, col, &outside);
            if (target != nullptr && (target->flags & HAS_VALUE)) {
                if (!outside && target->error_kind != NO_ERROR) eval_error = INVALID;
                result = target->value;
            }
        }
        if (s.row_offset != 0) col++;
        if (s.col_offset != 0) row++;
    }
    return result;
}

double string_search(const search &s, char *key) {
    double result = 0;
    // A key that is no string matches nothing.
    for (int row = s.r1, col = s.c1; key != nullptr && row <= s.r2 && col <= s.c2;) {
        const cell *c = cell_if_any(row, col);
        if (c != nullptr && c->label != nullptr && strcmp(c->label, key) == 0) {
            // Unlike a numeric search, a failed cell without a number still taints the result.
            bool outside;
            const cell *target = result_cell(s, c, row, col, &outside);
            if (target != nullptr && !outside && target->error_kind != NO_ERROR)
                eval_error = INVALID;
            if (target != nullptr && (target->flags & HAS_VALUE)) result = target->value;
            break;
        }
        if (s.row_offset != 0) col++;
        if (s.col_offset != 0) row++;
    }
    if (key != nullptr) velaxfree(key);
    return result;
}

// The cell at 1-based position k of a one-row or one-column range; null outside the range.
// Sets *shape_ok to false for a range of several rows and columns.
cell *cell_at_index(double k, int r1, int c1, int r2, int c2, bool *shape_ok) {
    int64_t offset = position_of(k) - 1;
    *shape_ok = true;
    if (r1 == r2)
        return offset >= 0 && c1 + offset <= c2 ? cell_at_position(r1, c1 + offset) : nullptr;
    if (c1 == c2)
        return offset >= 0 && r1 + offset <= r2 ? cell_at_position(r1 + offset, c1) : nullptr;
    *shape_ok = false;
    return nullptr;
}

double power(double x, double y) {
    return pow(x, y);
}

} // namespace

value_kind expression_kind(expr_node *e) {
    if (e == nullptr) return value_kind::number;
    switch (e->op) {
    case OP_STRING:
    case OP_CONCAT: return value_kind::string;
    case OP_REF: {
        const cell *c = e->target();
        if (c == nullptr) return value_kind::number;
        if (c->expression != nullptr)
            return (c->flags & STRING_FORMULA) ? value_kind::string : value_kind::number;
        return c->label != nullptr ? value_kind::string : value_kind::number;
    }
    case OP_COND:
    case OP_IF: return expression_kind(first_of(e->right()));
    case OP_FIXED: return expression_kind(e->right());
    default: {
        const function_info *f = function_by_op(e->op);
        return f != nullptr && f->gives_text ? value_kind::string : value_kind::number;
    }
    }
}

double lookup_in_range(expr_node *e, int r1, int c1, int r2, int c2, int row_offset,
                       int col_offset) {
    if (row_offset == 0 && col_offset == 0) {
        // A search over rows and columns at once, or an offset of 0, has no direction to go.
        show_message("%s", lookup_range_message);
        eval_error = ERROR;
        return 0;
    }
    search s{r1, c1, r2, c2, row_offset, col_offset};
    if (expression_kind(e) == value_kind::string) return string_search(s, eval_string(e));
    return numeric_search(s, eval_numeric(e));
}

double index_in_range(double k, int r1, int c1, int r2, int c2) {
    bool shape_ok;
    const cell *c = cell_at_index(k, r1, c1, r2, c2, &shape_ok);
    if (!shape_ok) {
        show_message(" range specified to @index");
        eval_error = ERROR;
        return 0;
    }
    if (c == nullptr || !(c->flags & HAS_VALUE)) return 0;
    if (c->error_kind != NO_ERROR) eval_error = INVALID;
    return c->value;
}

char *stindex_in_range(double k, int r1, int c1, int r2, int c2) {
    bool shape_ok;
    const cell *c = cell_at_index(k, r1, c1, r2, c2, &shape_ok);
    if (!shape_ok) {
        show_message("range specified to @stindex");
        eval_error = ERROR;
        return nullptr;
    }
    if (c == nullptr || c->label == nullptr) return nullptr;
    if (c->error_kind != NO_ERROR) eval_error = INVALID;
    return velaxstrdup(c->label);
}

double finfunc(int kind, double a, double b, double c) {
    double p = call_math2(power, 1 + b, c);
    switch (kind) {
    case OP_PV:
        // A rate of 0 is refused rather than treated as plain division.
        if (b == 0) break;
        return a * (1 - 1 / p) / b;
    case OP_FV:
        if (b == 0) break;
        return a * (p - 1) / b;
    case OP_PMT:
        if (p == 0 || p == 1) break;
        return a * b / (1 - 1 / p);
    default: show_message("Unknown function in finfunc"); break;
    }
    eval_error = ERROR;
    return 0;
}
