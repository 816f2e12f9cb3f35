// Construction, copying and release of expression trees. Copying moves relative references by
// the given offsets; fixed marks and the `fixed` prefix keep references where they are.
#include "model/expr.h"

#include <cstddef>
#include <cstring>

#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/host.h"

namespace {

// The two sizes of node: a reference; a number, string, range or operator.
enum node_size_class { REFERENCE, WIDE, SIZE_CLASSES };
const size_t class_bytes[SIZE_CLASSES] = {8, 16};
static_assert(offsetof(expr_node, next_free) + sizeof(expr_node *) <= 8 &&
                  offsetof(expr_node, target_number) + sizeof(record_number) <= 8,
              "a reference, and the link of a released node, fit in 8 bytes");
static_assert(offsetof(expr_node, number) + sizeof(double) <= 16 &&
                  offsetof(expr_node, text) + sizeof(char *) <= 16 &&
                  offsetof(expr_node, to_number) + sizeof(record_number) <= 16 &&
                  offsetof(expr_node, right_operand) + sizeof(expr_node *) <= 16,
              "a number, a string, a range or an operator fits in 16 bytes");
#ifdef VELA_LEFT_SHADOW
static_assert(sizeof(expr_node) == 24, "an operator has its shadow word");
const size_t carved_bytes[SIZE_CLASSES] = {8, sizeof(expr_node)};
#else
static_assert(sizeof(expr_node) == 16, "no node takes more than 16 bytes");
const size_t *const carved_bytes = class_bytes;
#endif

expr_node *free_nodes[SIZE_CLASSES]; // each linked through next_free

bool is_leaf(int32_t op) {
    return op == OP_REF || op == OP_NUMBER || op == OP_STRING || is_range_op(op);
}

node_size_class size_class(int32_t op) {
    return op == OP_REF ? REFERENCE : WIDE;
}

// A new node of class k from the carver. References are carved two at a time, the second put
// on the free list: carved one by one they would set the wide nodes after them at every other
// 8-byte step, and recalculation of a sheet of formulas ran a tenth slower. The sanitizer build
// carves each node alone, so that a lost one still shows.
expr_node *carve_node(node_size_class k) {
#ifndef VELA_LEFT_SHADOW
    if (k == REFERENCE) {
        expr_node *pair = static_cast<expr_node *>(velaxcarve(2 * class_bytes[REFERENCE]));
        expr_node *second =
            reinterpret_cast<expr_node *>(reinterpret_cast<char *>(pair) + class_bytes[REFERENCE]);
        second->next_free = free_nodes[REFERENCE];
        free_nodes[REFERENCE] = second;
        return pair;
    }
#endif
    return static_cast<expr_node *>(velaxcarve(carved_bytes[k]));
}

expr_node *take_node(int32_t op) {
    node_size_class k = size_class(op);
    expr_node *e = free_nodes[k];
    if (e != nullptr) {
        free_nodes[k] = e->next_free;
    } else {
        e = carve_node(k);
        // Any node may become an operator's left operand, which is kept in 48 bits.
        if (reinterpret_cast<uintptr_t>(e) >> 48 != 0)
            fatal_error("expression node: address does not fit in 48 bits");
    }
    e->op = static_cast<uint16_t>(op);
    e->holders = 0;
    return e;
}

void give_back(expr_node *e) {
    node_size_class k = size_class(e->op);
    e->next_free = free_nodes[k];
    free_nodes[k] = e;
}

// The shared number nodes, found by value in an open-addressed table (linear probing) that
// is never more than half full. A value's bits are its key, so 0 and -0 stay apart.
struct number_table {
    expr_node **slots;
    size_t mask; // slot count - 1, the count a power of two
    size_t used;
};
number_table numbers = {nullptr, 0, 0};

uint64_t bits_of(double x) {
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

size_t home_slot(uint64_t bits) {
    bits ^= bits >> 31;
    bits *= 0x9e3779b97f4a7c15ULL;
    return static_cast<size_t>(bits ^ (bits >> 29)) & numbers.mask;
}

// The slot that holds the value, or the empty slot where it would go.
size_t slot_of(uint64_t bits) {
    size_t i = home_slot(bits);
    while (numbers.slots[i] != nullptr && bits_of(numbers.slots[i]->number) != bits)
        i = (i + 1) & numbers.mask;
    return i;
}

void grow_number_table() {
    expr_node **old = numbers.slots;
    size_t old_count = old != nullptr ? numbers.mask + 1 : 0;
    size_t count = old_count != 0 ? old_count * 2 : 256;
    numbers.slots = static_cast<expr_node **>(velaxmalloc(count * sizeof(expr_node *)));
    memset(numbers.slots, 0, count * sizeof(expr_node *));
    numbers.mask = count - 1;
    for (size_t i = 0; i < old_count; i++)
        if (old[i] != nullptr) numbers.slots[slot_of(bits_of(old[i]->number))] = old[i];
    if (old != nullptr) velaxfree(old);
}

// Empties slot i and moves up the entries after it that could no longer be found.
void remove_slot(size_t i) {
    size_t j = i;
    for (;;) {
        numbers.slots[i] = nullptr;
        for (;;) {
            j = (j + 1) & numbers.mask;
            if (numbers.slots[j] == nullptr) return;
            size_t k = home_slot(bits_of(numbers.slots[j]->number));
            // An entry whose home lies cyclically in (i, j] is still reached from its home.
            bool reached = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!reached) break;
        }
        numbers.slots[i] = numbers.slots[j];
        i = j;
    }
}

void release_number(expr_node *e) {
    if (--e->holders > 0) return;
    size_t i = slot_of(bits_of(e->number));
    if (numbers.slots[i] == e) {
        remove_slot(i);
        numbers.used--;
    }
    give_back(e);
}

cell_ref moved(const cell_ref &r, int dr, int dc) {
    int row = r.target->row() + ((r.fixed & ROW_FIXED) ? 0 : dr);
    int col = r.target->column() + ((r.fixed & COL_FIXED) ? 0 : dc);
    return cell_ref{r.fixed, cell_at(row, col)};
}

} // namespace

expr_node *new_node(int32_t op, expr_node *left, expr_node *right) {
    expr_node *e = take_node(op);
    e->set_left(left);
    e->set_right(right);
    return e;
}

expr_node *new_ref_node(int32_t op, cell_ref ref) {
    expr_node *e = take_node(op);
    e->marks = static_cast<uint16_t>(ref.fixed);
    e->set_target(ref.target);
    return e;
}

expr_node *new_range_node(int32_t op, range_ref range) {
    expr_node *e = take_node(op);
    set_range(e, range);
    return e;
}

expr_node *new_number_node(int32_t op, double number) {
    if ((numbers.used + 1) * 2 > numbers.mask + 1) grow_number_table();
    uint64_t bits = bits_of(number);
    size_t i = slot_of(bits);
    expr_node *e = numbers.slots[i];
    // A node held by as many places as its count can tell is left alone; a new one takes over.
    if (e == nullptr || e->holders == UINT32_MAX) {
        if (e == nullptr) numbers.used++;
        e = take_node(op);
        e->number = number;
        numbers.slots[i] = e;
    }
    e->holders++;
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
        range_ref old = range_of(e);
        r.from = moved(old.from, dr, dc);
        r.to = moved(old.to, dr, dc);
        return new_range_node(e->op, r);
    }
    switch (e->op) {
    case OP_NUMBER: return new_number_node(OP_NUMBER, e->number);
    case OP_STRING: return new_string_node(e->text ? velaxstrdup(e->text) : nullptr);
    case OP_FIXED: return new_node(OP_FIXED, nullptr, copy_expression(e->right(), 0, 0));
    case OP_REF: return new_ref_node(OP_REF, moved(reference_of(e), dr, dc));
    default: {
        expr_node *right = copy_expression(e->right(), dr, dc);
        expr_node *left = copy_expression(e->left(), dr, dc);
        return new_node(e->op, left, right);
    }
    }
}

namespace {

bool leaves(const cell_ref &r, int rows_low, int rows_high, int columns_low, int columns_high) {
    long row = r.target->row(), column = r.target->column();
    if (!(r.fixed & ROW_FIXED) && (row + rows_low < 0 || row + rows_high >= MAX_ROWS)) return true;
    return !(r.fixed & COL_FIXED) &&
           (column + columns_low < 0 || column + columns_high >= MAX_COLS);
}

} // namespace

const cell *reference_leaving(const expr_node *e, int rows_low, int rows_high, int columns_low,
                              int columns_high) {
    if (e == nullptr) return nullptr;
    if (is_range_op(e->op)) {
        range_ref r = range_of(e);
        if (leaves(r.from, rows_low, rows_high, columns_low, columns_high)) return r.from.target;
        if (leaves(r.to, rows_low, rows_high, columns_low, columns_high)) return r.to.target;
        return nullptr;
    }
    switch (e->op) {
    case OP_NUMBER:
    case OP_STRING:
    case OP_FIXED: return nullptr; // @fixed copies its argument unmoved
    case OP_REF: {
        cell_ref r = reference_of(e);
        return leaves(r, rows_low, rows_high, columns_low, columns_high) ? r.target : nullptr;
    }
    default: {
        const cell *found =
            reference_leaving(e->left(), rows_low, rows_high, columns_low, columns_high);
        if (found != nullptr) return found;
        return reference_leaving(e->right(), rows_low, rows_high, columns_low, columns_high);
    }
    }
}

void free_expression(expr_node *e) {
    if (e == nullptr) return;
    if (e->op == OP_NUMBER) {
        release_number(e);
        return;
    }
    if (!is_leaf(e->op)) {
        free_expression(e->left());
        free_expression(e->right());
    } else if (e->op == OP_STRING && e->text != nullptr) {
        velaxfree(e->text);
    }
    give_back(e);
}

bool is_constant_expression(const expr_node *e) {
    if (e == nullptr) return true;
    if (e->op == OP_NUMBER || e->op == OP_STRING) return true;
    if (e->op == OP_REF || is_range_op(e->op)) return false;
    if (!is_constant_expression(e->left()) || !is_constant_expression(e->right())) return false;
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
    return !for_each_operator(e, [](const expr_node *n) { return n->op != OP_EXT; });
}

expr_node *clone_expression(const expr_node *e) {
    if (e == nullptr) return nullptr;
    if (is_range_op(e->op)) return new_range_node(e->op, range_of(e));
    switch (e->op) {
    case OP_NUMBER: return new_number_node(OP_NUMBER, e->number);
    case OP_STRING: return new_string_node(e->text ? velaxstrdup(e->text) : nullptr);
    case OP_REF: return new_ref_node(OP_REF, reference_of(e));
    default: {
        expr_node *right = clone_expression(e->right());
        expr_node *left = clone_expression(e->left());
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
    if (is_range_op(a->op)) {
        range_ref ra = range_of(a), rb = range_of(b);
        return same_ref(ra.from, rb.from) && same_ref(ra.to, rb.to);
    }
    switch (a->op) {
    case OP_NUMBER: return std::memcmp(&a->number, &b->number, sizeof a->number) == 0;
    case OP_STRING:
        return (a->text == nullptr || b->text == nullptr) ? a->text == b->text
                                                          : std::strcmp(a->text, b->text) == 0;
    case OP_REF: return same_ref(reference_of(a), reference_of(b));
    default:
        return same_expression(a->left(), b->left()) && same_expression(a->right(), b->right());
    }
}

size_t expression_bytes(const expr_node *e) {
    if (e == nullptr) return 0;
    size_t own = class_bytes[size_class(e->op)];
    if (e->op == OP_STRING) return own + (e->text != nullptr ? std::strlen(e->text) + 1 : 0);
    if (is_leaf(e->op)) return own;
    return own + expression_bytes(e->left()) + expression_bytes(e->right());
}
