// Construction, copying and release of expression trees. Copying moves relative references by
// the given offsets; fixed marks and the `fixed` prefix keep references where they are.
#include "model/expr.h"

#include <cstring>

#include "model/alloc.h"
#include "model/cell_table.h"

namespace {

expr_node *free_nodes = nullptr; // linked through left

expr_node *take_node(int32_t op) {
    expr_node *e;
    if (free_nodes != nullptr) {
        e = free_nodes;
        free_nodes = e->left;
    } else {
        e = static_cast<expr_node *>(velaxcarve(sizeof(expr_node)));
    }
    e->op = op;
    e->left = e->right = nullptr;
    return e;
}

bool is_leaf(int32_t op) {
    return op == OP_REF || op == OP_NUMBER || op == OP_STRING || is_range_op(op);
}

cell_ref moved(const cell_ref &r, int dr, int dc) {
    int row = r.target->row + ((r.fixed & ROW_FIXED) ? 0 : dr);
    int col = r.target->column + ((r.fixed & COL_FIXED) ? 0 : dc);
    return cell_ref{r.fixed, cell_at(row, col)};
}

} // namespace

expr_node *new_node(int32_t op, expr_node *left, expr_node *right) {
    expr_node *e = take_node(op);
    e->left = left;
    e->right = right;
    return e;
}

expr_node *new_ref_node(int32_t op, cell_ref ref) {
    expr_node *e = take_node(op);
    e->ref = ref;
    return e;
}

expr_node *new_range_node(int32_t op, range_ref range) {
    expr_node *e = take_node(op);
    e->range = range;
    return e;
}

expr_node *new_number_node(int32_t op, double number) {
    expr_node *e = take_node(op);
    e->number = number;
    return e;
}

expr_node *new_string_node(char *text) {
    expr_node *e = take_node(OP_STRING);
    e->text = text;
    return e;
}

expr_node *copy_expression(const expr_node *e, int dr, int dc) {
    if (e == nullptr) return nullptr;
    if (is_range_op(e->op)) {
        range_ref r;
        r.from = moved(e->range.from, dr, dc);
        r.to = moved(e->range.to, dr, dc);
        return new_range_node(e->op, r);
    }
    switch (e->op) {
    case OP_NUMBER: return new_number_node(OP_NUMBER, e->number);
    case OP_STRING: return new_string_node(e->text ? velaxstrdup(e->text) : nullptr);
    case OP_FIXED: return new_node(OP_FIXED, nullptr, copy_expression(e->right, 0, 0));
    case OP_REF: return new_ref_node(OP_REF, moved(e->ref, dr, dc));
    default: {
        expr_node *right = copy_expression(e->right, dr, dc);
        expr_node *left = copy_expression(e->left, dr, dc);
        return new_node(e->op, left, right);
    }
    }
}

void free_expression(expr_node *e) {
    if (e == nullptr) return;
    if (!is_leaf(e->op)) {
        free_expression(e->left);
        free_expression(e->right);
    } else if (e->op == OP_STRING && e->text != nullptr) {
        velaxfree(e->text);
    }
    e->left = free_nodes;
    free_nodes = e;
}

bool is_constant_expression(const expr_node *e) {
    if (e == nullptr) return true;
    if (e->op == OP_NUMBER || e->op == OP_STRING) return true;
    if (e->op == OP_REF || is_range_op(e->op)) return false;
    if (!is_constant_expression(e->left) || !is_constant_expression(e->right)) return false;
    switch (e->op) {
    case OP_EXT:
    case OP_NVAL:
    case OP_SVAL:
    case OP_NOW:
    case OP_MYROW:
    case OP_MYCOL:
    case OP_NUMITER: return false;
    default: return true;
    }
}

bool calls_external(const expr_node *e) {
    if (e == nullptr || e->op == OP_NUMBER || e->op == OP_STRING || e->op == OP_REF ||
        is_range_op(e->op))
        return false;
    return e->op == OP_EXT || calls_external(e->left) || calls_external(e->right);
}

expr_node *clone_expression(const expr_node *e) {
    if (e == nullptr) return nullptr;
    if (is_range_op(e->op)) return new_range_node(e->op, e->range);
    switch (e->op) {
    case OP_NUMBER: return new_number_node(OP_NUMBER, e->number);
    case OP_STRING: return new_string_node(e->text ? velaxstrdup(e->text) : nullptr);
    case OP_REF: return new_ref_node(OP_REF, e->ref);
    default: {
        expr_node *right = clone_expression(e->right);
        expr_node *left = clone_expression(e->left);
        return new_node(e->op, left, right);
    }
    }
}

namespace {

bool same_ref(const cell_ref &a, const cell_ref &b) {
    return a.fixed == b.fixed && a.target == b.target;
}

} // namespace

bool same_expression(const expr_node *a, const expr_node *b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->op != b->op) return false;
    if (is_range_op(a->op))
        return same_ref(a->range.from, b->range.from) && same_ref(a->range.to, b->range.to);
    switch (a->op) {
    case OP_NUMBER: return std::memcmp(&a->number, &b->number, sizeof a->number) == 0;
    case OP_STRING:
        return (a->text == nullptr || b->text == nullptr) ? a->text == b->text
                                                          : std::strcmp(a->text, b->text) == 0;
    case OP_REF: return same_ref(a->ref, b->ref);
    default: return same_expression(a->left, b->left) && same_expression(a->right, b->right);
    }
}

size_t expression_bytes(const expr_node *e) {
    if (e == nullptr) return 0;
    size_t own = sizeof(expr_node);
    if (e->op == OP_STRING) return own + (e->text != nullptr ? std::strlen(e->text) + 1 : 0);
    if (is_leaf(e->op)) return own;
    return own + expression_bytes(e->left) + expression_bytes(e->right);
}
