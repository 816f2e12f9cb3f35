// Expression trees: the formulas of cells. A node holds only the fields of its kind. A cell
// reference takes 8 bytes: its code in 16 bits, its fixed marks in 16 and its target as a record
// number (cell_table.h) in 32. A number, a string, a range or an operator with its two operands
// takes 16 bytes. A range keeps its code, the fixed marks of its two corners in a byte each and
// the record number of its first corner in the first 8 bytes, that of its second corner in the
// next 4. An operator keeps its code in 16 bits and its left operand as a 48-bit address in the
// rest of the first 8 bytes, its right operand whole in the second 8 (a node's address fits in
// 48 bits on the systems the program runs on, and new nodes are checked). References are carved
// two at a time, so that the 16-byte nodes keep to 16-byte steps. Released nodes wait on a
// last-in, first-out free list of their size, linked through their first 8 bytes. Number
// constants are shared: every tree that holds a value points to the one node of that value,
// which is never changed and is released with its last holder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/cell_table.h"

// The sanitizer build gives an operator a third word, the left operand whole, written and never
// read: the leak checker follows only whole pointers, and without it every node below a left
// operand would count as lost.
#if defined(__SANITIZE_ADDRESS__)
#define VELA_LEFT_SHADOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELA_LEFT_SHADOW 1
#endif
#endif

// Fixed marks of a cell reference.
enum : int32_t {
    ROW_FIXED = 0x01, // "$" before the row number
    COL_FIXED = 0x02, // "$" before the column letters
};

struct cell_ref {
    int32_t fixed;
    cell *target; // never null in a stored tree
};

struct range_ref {
    cell_ref from;
    cell_ref to;
};

// Operator codes. Character operators use their own character; functions count from 256;
// a range function is its base code plus OP_RANGE.
enum : int32_t {
    OP_CONCAT = '#',
    OP_STRING = '$',
    OP_MOD = '%',
    OP_AND = '&',
    OP_MUL = '*',
    OP_ADD = '+',
    OP_PAIR = ',',
    OP_SUB = '-',
    OP_DIV = '/',
    OP_ALT = ':',
    OP_LT = '<',
    OP_EQ = '=',
    OP_GT = '>',
    OP_COND = '?',
    OP_POWER = '^',
    OP_FIXED = 'f',
    OP_NUMBER = 'k',
    OP_NEG = 'm',
    OP_REF = 'v',
    OP_OR = '|',
    OP_NOT = '~',

    OP_ACOS = 256,
    OP_ASIN,
    OP_ATAN,
    OP_CEIL,
    OP_COS,
    OP_EXP,
    OP_FABS,
    OP_FLOOR,
    OP_HYPOT,
    OP_LN,
    OP_LOG,
    OP_POW,
    OP_SIN,
    OP_SQRT,
    OP_TAN,
    OP_DTR,
    OP_RTD,
    OP_MIN,
    OP_MAX,
    OP_RND,
    OP_HOUR,
    OP_MINUTE,
    OP_SECOND,
    OP_MONTH,
    OP_DAY,
    OP_YEAR,
    OP_NOW,
    OP_DATE,
    OP_FMT,
    OP_SUBSTR,
    OP_STON,
    OP_EQS,
    OP_EXT,
    OP_LIST,
    OP_LMAX,
    OP_LMIN,
    OP_NVAL,
    OP_SVAL,
    OP_PV,
    OP_FV,
    OP_PMT,
    OP_STINDEX,
    OP_LOOKUP,
    OP_ATAN2,
    OP_INDEX,
    OP_DTS,
    OP_TTS,
    OP_ABS,
    OP_HLOOKUP,
    OP_VLOOKUP,
    OP_ROUND,
    OP_IF,
    OP_MYROW,
    OP_MYCOL,
    OP_COLTOA,
    OP_UPPER,
    OP_LOWER,
    OP_CAPITAL,
    OP_NUMITER, // 314

    OP_RANGE = 0x80,
    OP_PROD = OP_RANGE + '*',
    OP_SUM = OP_RANGE + '+',
    OP_AVG = OP_RANGE + 'a',
    OP_COUNT = OP_RANGE + 'c',
    OP_STDDEV = OP_RANGE + 's',
    OP_RMIN = OP_RANGE + OP_MIN,
    OP_RMAX = OP_RANGE + OP_MAX,
};

static_assert(OP_NUMITER == 314, "function codes run from 256 to 314");

// Read only the fields of the node's kind: the others lie outside its storage. A reference and
// a range name their cells by record number and are read through their accessors: target() and
// reference_of for a reference, from_target(), to_target() and range_of for a range. Only
// records of the cell table have numbers, so a reference is set only to such a record. An
// operator's operands are read through left() and right(): the left one lies in the 48 bits of
// head above the code (a node's address fits in 48 bits on x86-64 and aarch64 Linux), the right
// one whole in the second 8 bytes.
struct expr_node {
    union {
        struct {
            uint16_t op;
            union {
                uint16_t operand_bits; // an operator: part of its left operand (see head)
                uint16_t marks;        // a reference: its fixed marks
                struct {
                    uint8_t from_marks; // a range: the fixed marks of its first corner
                    uint8_t to_marks;   // and of its second
                };
            };
            union {
                uint32_t holders;            // a number: how many places in trees point to it
                record_number target_number; // a reference: its target; a range: its first corner
            };
        };
        uint64_t head;        // an operator: its code in the low 16 bits, its left operand above
        expr_node *next_free; // a released node of any kind
    };
    // Nothing past this point belongs to a reference.
    union {
        struct {
            expr_node *right_operand; // an operator
#ifdef VELA_LEFT_SHADOW
            expr_node *left_shadow;
#endif
        };
        record_number to_number; // a range: its second corner
        double number;
        char *text;
    };

    expr_node *left() const {
        return reinterpret_cast<expr_node *>(head >> 16);
    }
    expr_node *right() const {
        return right_operand;
    }
    // p is null or a node: every node's address is checked to fit in 48 bits when it is made.
    void set_left(expr_node *p) {
        head = (head & 0xffff) | static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) << 16;
#ifdef VELA_LEFT_SHADOW
        left_shadow = p;
#endif
    }
    void set_right(expr_node *p) {
        right_operand = p;
    }

    // A reference.
    cell *target() const {
        return record_at(target_number);
    }
    // c is a record of the cell table, never null.
    void set_target(const cell *c) {
        target_number = number_of(c);
    }

    // A range.
    cell *from_target() const {
        return record_at(target_number);
    }
    cell *to_target() const {
        return record_at(to_number);
    }
    void set_from_target(const cell *c) {
        target_number = number_of(c);
    }
    void set_to_target(const cell *c) {
        to_number = number_of(c);
    }
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the code is the low 16 bits of head");
static_assert(OP_RANGE + OP_MAX <= UINT16_MAX, "every operator code fits in 16 bits");

// A range node is one whose low byte has the range bit.
inline bool is_range_op(int32_t op) {
    return (op & 0xff & OP_RANGE) != 0;
}

// The one walk over what a formula reads: f(node) for every cell reference and range of the
// tree, each range once as a whole (its corners are no nodes of their own). Right operands are
// walked before left ones, as the evaluator's argument lists run. f returns false to stop the
// walk, which then returns false. Node is expr_node or const expr_node.
template <typename Node, typename F> bool for_each_reference(Node *e, F &&f) {
    while (e != nullptr) {
        if (e->op == OP_NUMBER || e->op == OP_STRING) return true;
        if (e->op == OP_REF || is_range_op(e->op)) return f(e);
        if (!for_each_reference(e->right(), f)) return false;
        e = e->left();
    }
    return true;
}
// The same walk over the operators and functions of the tree: f(node) for every node that is
// neither a constant nor a cell reference, before its operands; a range (the node of a range
// function such as @sum) is passed too, and has no operands.
template <typename F> bool for_each_operator(const expr_node *e, F &&f) {
    while (e != nullptr) {
        if (e->op == OP_NUMBER || e->op == OP_STRING || e->op == OP_REF) return true;
        if (!f(e)) return false;
        if (is_range_op(e->op)) return true;
        if (!for_each_operator(e->right(), f)) return false;
        e = e->left();
    }
    return true;
}

expr_node *new_node(int32_t op, expr_node *left, expr_node *right);
expr_node *new_ref_node(int32_t op, cell_ref ref);
inline cell_ref reference_of(const expr_node *e) {
    return cell_ref{e->marks, e->target()};
}
expr_node *new_range_node(int32_t op, range_ref range);
inline range_ref range_of(const expr_node *e) {
    return range_ref{{e->from_marks, e->from_target()}, {e->to_marks, e->to_target()}};
}
// Both corners of a range node; the fixed marks are ROW_FIXED and COL_FIXED alone.
inline void set_range(expr_node *e, const range_ref &r) {
    e->from_marks = static_cast<uint8_t>(r.from.fixed);
    e->to_marks = static_cast<uint8_t>(r.to.fixed);
    e->set_from_target(r.from.target);
    e->set_to_target(r.to.target);
}
expr_node *new_number_node(int32_t op, double number);
expr_node *new_string_node(char *text);
expr_node *copy_expression(const expr_node *e, int dr, int dc);
// The first reference of e (a cell, or a corner of a range) that copy_expression would carry
// off the table for some offset of rows_low .. rows_high and columns_low .. columns_high: the
// cell it names now, or null when every copy stays inside.
const cell *reference_leaving(const expr_node *e, int rows_low, int rows_high, int columns_low,
                              int columns_high);
// An exact copy: every reference names the very record the original names.
expr_node *clone_expression(const expr_node *e);
// Whether two trees are the same formula on the same records.
bool same_expression(const expr_node *a, const expr_node *b);
// Memory a tree holds: its nodes and their texts.
size_t expression_bytes(const expr_node *e);
void free_expression(expr_node *e);
bool is_constant_expression(const expr_node *e);
// Whether the tree calls @ext anywhere: evaluating it may run a program.
bool calls_external(const expr_node *e);
