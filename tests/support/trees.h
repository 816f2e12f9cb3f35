// Building expression trees by hand in tests, for shapes the evaluators must handle whatever
// the parser builds. Cells are named as the command language writes them ("B3").
#pragma once
#include <initializer_list>

#include "model/alloc.h"
#include "model/expr.h"
#include "support/sheet.h"

inline expr_node *num(double x) {
    return new_number_node(OP_NUMBER, x);
}
inline expr_node *text(const char *s) {
    return new_string_node(velaxstrdup(s));
}
inline expr_node *ref(const char *name) {
    return new_ref_node(OP_REF, cell_ref{0, cell_named(name)});
}
inline expr_node *range(int code, const char *from, const char *to) {
    return new_range_node(code, range_ref{{0, cell_named(from)}, {0, cell_named(to)}});
}
inline expr_node *op(int code, expr_node *left, expr_node *right) {
    return new_node(code, left, right);
}
// A function of one operand, which sits on the right.
inline expr_node *fn(int code, expr_node *arg) {
    return new_node(code, nullptr, arg);
}
// A function of no operands (@now, @myrow ...).
inline expr_node *leaf(int code) {
    return new_node(code, nullptr, nullptr);
}
// @max(e1, e2, ...) and @min(...): e1 in right, the rest as a chain that starts with the last.
inline expr_node *list(int code, std::initializer_list<expr_node *> args) {
    auto it = args.begin();
    expr_node *first = *it++;
    expr_node *chain = nullptr;
    for (; it != args.end(); ++it)
        chain = op(OP_LIST, chain, *it);
    return op(code, chain, first);
}
