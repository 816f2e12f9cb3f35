// The decompiler: expression trees back to text the parser reads into an equal tree, and the
// let, label and fmt lines of a cell, built in input_line, in a caller's buffer or, for a file,
// whole in a string. Text that would not fit its buffer is cut at its end and the line always
// stays terminated.
#include "edit/decompile.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lang/functions_table.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/names.h"

namespace {

// A fixed buffer the text is written into at *pos; text that does not fit is cut and noted.
struct fixed_line {
    char *text;
    size_t size;
    int *pos;
};

// Where the text goes: the command line at edit_pos unless a caller lends its own buffer, or,
// while a line of a file is built, a string that grows to hold all of it.
fixed_line command_line() {
    return {input_line, INPUT_LINE_SIZE, &edit_pos};
}
fixed_line line = command_line();
std::string *whole_line = nullptr;
bool line_cut = false;

void append_text(const char *text) {
    if (whole_line != nullptr) {
        whole_line->append(text);
        return;
    }
    int &pos = *line.pos;
    int last = static_cast<int>(line.size) - 1;
    if (pos < 0) pos = 0;
    if (pos > last) pos = last;
    size_t room = static_cast<size_t>(last - pos);
    size_t n = strlen(text);
    if (n > room) {
        n = room;
        line_cut = true;
    }
    memcpy(line.text + pos, text, n);
    pos += static_cast<int>(n);
    line.text[pos] = '\0';
}

void append_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
void append_format(const char *format, ...) {
    // A label or a string in a formula may be longer than any fixed buffer.
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    int length = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    append_text(text.c_str());
}

void start_line() {
    line_cut = false;
    if (whole_line != nullptr) {
        whole_line->clear();
        return;
    }
    edit_pos = 0;
    input_line[0] = '\0';
}

int print_level(int op) {
    switch (op) {
    case OP_COND: return 1;
    case OP_ALT: return 2;
    case OP_OR: return 3;
    case OP_AND: return 4;
    case OP_LT:
    case OP_EQ:
    case OP_GT: return 6;
    case OP_CONCAT:
    case OP_ADD:
    case OP_SUB: return 8;
    case OP_MOD:
    case OP_MUL:
    case OP_DIV: return 10;
    case OP_POWER: return 12;
    default: return 99;
    }
}

bool is_comparison(int op) {
    return op == OP_LT || op == OP_EQ || op == OP_GT;
}

// A range is shown by a range name defined on exactly its two cells, if there is one.
void append_range(const range_ref &r) {
    const named_range *n = find_name_of_kind(r.from.target, r.to.target, true);
    if (n != nullptr) {
        append_text(n->name);
        return;
    }
    append_reference(r.from.fixed, r.from.target);
    append_text(":");
    append_reference(r.to.fixed, r.to.target);
}

// The arguments of @max(e1,e2,...) hang in a chain that starts with the last one written.
void append_list(const expr_node *chain) {
    if (chain == nullptr) return;
    append_list(chain->left());
    append_text(",");
    append_expression(chain->right(), 0);
}

// A function by the form of its row: its word after "@", then its operands as they hang in
// the node.
void append_function(const expr_node *e, const function_info &f) {
    append_format("@%s", f.word);
    if (f.form == FORM_NONE) return;
    append_text("(");
    switch (f.form) {
    case FORM_RANGE:
    case FORM_RANGE_OR_LIST: append_range(range_of(e)); break;
    case FORM_ONE: append_expression(e->right(), 0); break;
    case FORM_TWO:
        append_expression(e->left(), 0);
        append_text(",");
        append_expression(e->right(), 0);
        break;
    case FORM_THREE:
    case FORM_THREE_ALT:
        append_expression(e->left(), 0);
        append_text(",");
        append_expression(e->right() ? e->right()->left() : nullptr, 0);
        append_text(",");
        append_expression(e->right() ? e->right()->right() : nullptr, 0);
        break;
    case FORM_LIST:
        append_expression(e->right(), 0);
        append_list(e->left());
        break;
    case FORM_VALUE_RANGE:
        append_expression(e->left(), 0);
        append_text(", ");
        if (e->right() != nullptr) append_range(range_of(e->right()));
        break;
    case FORM_VALUE_RANGE_N:
        append_expression(e->left() ? e->left()->left() : nullptr, 0);
        append_text(",");
        if (e->right() != nullptr) append_range(range_of(e->right()));
        append_text(",");
        append_expression(e->left() ? e->left()->right() : nullptr, 0);
        break;
    case FORM_NONE:
    case FORM_CONSTANT: break; // no operands; pi is never a node of its own
    }
    append_text(")");
}

void append_operator(const expr_node *e, int level) {
    // Comparisons do not associate, so one on the left of another needs its parentheses.
    append_expression(e->left(), is_comparison(e->op) ? level + 1 : level);
    char op[2] = {static_cast<char>(e->op & 0xff), '\0'};
    append_text(op);
    append_expression(e->right(), level + 1);
}

// A label as text that reads back to exactly that label. A string literal cannot hold a double
// quote that is not preceded by a backslash, nor end in a backslash (it would escape the closing
// quote); such characters are joined on as one-character pieces of the literal "\"", which
// holds a backslash and a quote. Any other label is written as one literal.
void append_label(const char *text) {
    const char *const backslash = "@substr(\"\\\"\",1,1)";
    const char *const quote = "@substr(\"\\\"\",2,2)";
    int pieces = 0;
    auto literal = [&](const char *from, size_t n) {
        if (n > 0) append_format("%s\"%.*s\"", pieces++ ? "#" : "", static_cast<int>(n), from);
    };
    auto single = [&](const char *piece) { append_format("%s%s", pieces++ ? "#" : "", piece); };
    size_t length = strlen(text), end = length;
    while (end > 0 && text[end - 1] == '\\')
        end--;
    size_t start = 0;
    for (size_t i = 0; i < end; i++) {
        if (text[i] != '"' || (i > start && text[i - 1] == '\\')) continue;
        literal(text + start, i - start);
        single(quote);
        start = i + 1;
    }
    literal(text + start, end - start);
    for (size_t i = end; i < length; i++)
        single(backslash);
    if (pieces == 0) append_text("\"\"");
}

} // namespace

void exact_number_text(char *buf, size_t size, double value) {
    // Infinities and not-a-number have no digits, and a number too large for a double is a
    // fault to the lexer: they are written as arithmetic that gives them back without error.
    if (std::isinf(value)) {
        snprintf(buf, size, value > 0 ? "(1e308*10)" : "-(1e308*10)");
        return;
    }
    if (std::isnan(value)) {
        snprintf(buf, size, "(1e308*10-1e308*10)");
        return;
    }
    // The shortest digits that read back as the value tell how many are needed: up to 15 always
    // print back exactly at 15 (two numbers of 15 digits cannot both round to one double), 16
    // only sometimes, and 17 always do.
    char text[64];
    char *end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    int shortest = 0;
    for (char *p = text; p < end && *p != 'e'; p++)
        shortest += *p >= '0' && *p <= '9';
    int digits = shortest <= 15 ? 15 : shortest;
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
    double back = 0;
    if (digits == 16 && (std::from_chars(text, end, back).ptr != end || back != value))
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17).ptr;
    size_t length = static_cast<size_t>(end - text);
    if (size == 0) return;
    if (length >= size) length = size - 1;
    memcpy(buf, text, length);
    buf[length] = '\0';
}

void append_reference(int fixed, const cell *c) {
    if (c == nullptr) {
        append_text("VAR?");
        return;
    }
    cell *target = const_cast<cell *>(c);
    const named_range *n = find_name_of_kind(target, target, false);
    if (n != nullptr) {
        append_text(n->name);
        return;
    }
    append_format("%s%s%s%d", (fixed & COL_FIXED) ? "$" : "", column_name(c->column()),
                  (fixed & ROW_FIXED) ? "$" : "", c->row());
}

void append_expression(const expr_node *e, int outer) {
    if (e == nullptr) {
        append_text("?");
        return;
    }
    int level = print_level(e->op);
    bool parens = level < outer;
    if (parens) append_text("(");
    const function_info *f = function_by_op(e->op);
    if (f != nullptr) {
        append_function(e, *f);
    } else {
        switch (e->op) {
        case OP_NUMBER: {
            char buf[64];
            exact_number_text(buf, sizeof buf, e->number);
            append_text(buf);
            break;
        }
        case OP_STRING: append_format("\"%s\"", e->text ? e->text : ""); break;
        case OP_REF: append_reference(e->marks, e->target()); break;
        case OP_FIXED:
            append_text("fixed ");
            append_expression(e->right(), 30);
            break;
        case OP_NEG:
            append_text("-");
            append_expression(e->right(), 30);
            break;
        case OP_NOT:
            append_text("~");
            append_expression(e->right(), 30);
            break;
        default: append_operator(e, level); break;
        }
    }
    if (parens) append_text(")");
}

void append_cell_formula(int row, int column) {
    cell *c = cell_at(row, column);
    append_expression(c->expression, 0);
}

void cell_formula_into(char *buf, size_t size, int row, int column) {
    int pos = 0;
    buf[0] = '\0';
    line = {buf, size, &pos};
    append_cell_formula(row, column);
    line = command_line();
}

bool edit_value_line(int row, int column) {
    cell *c = cell_at(row, column);
    start_line();
    append_format("let %s = ", cell_name(row, column));
    if (c->expression != nullptr && !(c->flags & STRING_FORMULA)) {
        append_cell_formula(row, column);
    } else {
        char buf[64];
        exact_number_text(buf, sizeof buf, c->value);
        append_text(buf);
    }
    return !line_cut;
}

bool edit_text_line(int row, int column) {
    cell *c = cell_at(row, column);
    start_line();
    if (c->flags & CENTRED)
        append_format("label %s = ", cell_name(row, column));
    else
        append_format("%sstring %s = ", (c->flags & FLUSH_LEFT) ? "left" : "right",
                      cell_name(row, column));
    if ((c->flags & STRING_FORMULA) && c->expression != nullptr)
        append_cell_formula(row, column);
    else if (c->label != nullptr)
        append_label(c->label);
    else
        append_text("\"");
    return !line_cut;
}

bool edit_format_line(int row, int column) {
    cell *c = cell_at(row, column);
    const char *format = cell_format(c);
    if (format == nullptr) return true;
    start_line();
    append_format("fmt %s \"%s\"", cell_name(row, column), format);
    return !line_cut;
}

std::string cell_line_text(bool (*edit_line)(int, int), int row, int column) {
    std::string text;
    whole_line = &text;
    edit_line(row, column);
    whole_line = nullptr;
    return text;
}
