// Formulas between this program's language and the office one. Both directions read one table
// of functions, which says how the arguments of each are ordered and written on either side.
// Every operator is written inside parentheses on both sides, so that the two languages'
// different binding of operators never changes what a formula means.
#include "io/office_formulas.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "edit/decompile.h"
#include "lang/functions_table.h"
#include "model/cell_table.h"
#include "model/expr.h"

namespace {

// How a function's arguments go from one language to the other.
enum class shape {
    same,     // the same arguments in the same order
    swapped,  // two arguments, the other way round: @atan2(y,x) is ATAN2(x,y)
    annuity,  // @pv(a,b,c) is -PV(b,c,a): the office functions count money paid out as negative
    indexed,  // @index(n,r) is INDEX(r,n)
    lookup_n, // @vlookup(e,r,n) is VLOOKUP(e,r,n+1,TRUE): the office counts the first column as 1
};

// Each row pairs an operation code of this program with the office function name and the shape
// that maps its arguments. Writing takes the first row found by code; reading tries, in table
// order, every row whose name matches.
struct office_function {
    int op;
    const char *office;
    shape form;
};

// One row a function; where two codes share an office name (a range or a list of values),
// reading picks by the arguments.
const office_function office_functions[] = {
    {OP_SUM, "SUM", shape::same},
    {OP_PROD, "PRODUCT", shape::same},
    {OP_AVG, "AVERAGE", shape::same},
    {OP_COUNT, "COUNT", shape::same},
    {OP_STDDEV, "STDEV", shape::same},
    {OP_RMAX, "MAX", shape::same},
    {OP_RMIN, "MIN", shape::same},
    {OP_LMAX, "MAX", shape::same},
    {OP_LMIN, "MIN", shape::same},
    {OP_SQRT, "SQRT", shape::same},
    {OP_EXP, "EXP", shape::same},
    {OP_LN, "LN", shape::same},
    {OP_LOG, "LOG10", shape::same},
    {OP_ABS, "ABS", shape::same},
    {OP_FABS, "ABS", shape::same},
    {OP_ROUND, "ROUND", shape::same},
    {OP_IF, "IF", shape::same},
    {OP_SIN, "SIN", shape::same},
    {OP_COS, "COS", shape::same},
    {OP_TAN, "TAN", shape::same},
    {OP_ASIN, "ASIN", shape::same},
    {OP_ACOS, "ACOS", shape::same},
    {OP_ATAN, "ATAN", shape::same},
    {OP_POW, "POWER", shape::same},
    {OP_DTR, "RADIANS", shape::same},
    {OP_RTD, "DEGREES", shape::same},
    {OP_UPPER, "UPPER", shape::same},
    {OP_LOWER, "LOWER", shape::same},
    {OP_EQS, "EXACT", shape::same},
    {OP_ATAN2, "ATAN2", shape::swapped},
    {OP_PV, "PV", shape::annuity},
    {OP_FV, "FV", shape::annuity},
    {OP_PMT, "PMT", shape::annuity},
    {OP_INDEX, "INDEX", shape::indexed},
    {OP_VLOOKUP, "VLOOKUP", shape::lookup_n},
    {OP_HLOOKUP, "HLOOKUP", shape::lookup_n},
};

// A linear scan that returns the first row for the code. Null means the code is no office function
// call, so to_office goes on to literals, references and operators.
const office_function *office_by_op(int op) {
    for (const office_function &f : office_functions)
        if (f.op == op) return &f;
    return nullptr;
}

// ---- This program's trees to office text.

void append_number(std::string &out, double value) {
    char text[64];
    exact_number_text(text, sizeof text, value);
    out += text;
}

// Rows are counted from 0 here and from 1 in the office, so a cell at row index 4 is written with
// row number 5. The $ marks come from the COL_FIXED and ROW_FIXED bits of fixed.
void append_office_reference(std::string &out, int fixed, const cell *c) {
    if (fixed & COL_FIXED) out += '$';
    out += column_name(c->column());
    if (fixed & ROW_FIXED) out += '$';
    out += std::to_string(c->row() + 1);
}

void append_office_range(std::string &out, const range_ref &r) {
    append_office_reference(out, r.from.fixed, r.from.target);
    out += ':';
    append_office_reference(out, r.to.fixed, r.to.target);
}

// Declared ahead because call_to_office and to_office call each other for nested arguments.
bool to_office(const expr_node *e, std::string &out);

// Gathers the argument nodes by the tree layout that the function's form gives, converts each one,
// then writes the office call in the order of its shape. A missing node anywhere refuses the whole
// formula rather than writing a call with fewer arguments.
bool call_to_office(const expr_node *e, const office_function &f, std::string &out) {
    const function_info *info = function_by_op(e->op);
    std::vector<const expr_node *> args;
    const expr_node *range = nullptr;
    switch (info->form) {
    case FORM_RANGE:
    case FORM_RANGE_OR_LIST: range = e; break;
    case FORM_ONE: args = {e->right()}; break;
    case FORM_TWO: args = {e->left(), e->right()}; break;
    case FORM_THREE:
    case FORM_THREE_ALT:
        // A three-argument call keeps its second and third arguments under its right node, so a
        // missing right node is refused before it is dereferenced.
        if (e->right() == nullptr) return false;
        args = {e->left(), e->right()->left(), e->right()->right()};
        break;
    // The first value sits on the call's right. The rest hang on a chain of left links, each
    // holding one value on its right, and are collected walking outward. They are then appended in
    // reverse, so a chain yielding c then b gives a, b, c.
    case FORM_LIST: {
        std::vector<const expr_node *> rest;
        for (const expr_node *chain = e->left(); chain != nullptr; chain = chain->left())
            rest.push_back(chain->right());
        args.push_back(e->right());
        args.insert(args.end(), rest.rbegin(), rest.rend());
        break;
    }
    // Both assignments run through the comma operator: the single value goes in args and the range
    // is kept aside.
    case FORM_VALUE_RANGE: args = {e->left()}, range = e->right(); break;
    case FORM_VALUE_RANGE_N:
        if (e->left() == nullptr) return false;
        args = {e->left()->left(), e->left()->right()}, range = e->right();
        break;
    // These forms take no arguments, so the call is written with empty parentheses.
    case FORM_NONE:
    case FORM_CONSTANT: break;
    }
    for (const expr_node *a : args)
        if (a == nullptr) return false;
    std::vector<std::string> text(args.size());
    for (size_t i = 0; i < args.size(); i++)
        if (!to_office(args[i], text[i])) return false;
    std::string range_text;
    if (range != nullptr) append_office_range(range_text, range_of(range));
    // The sign goes before the function name: @pv(a,b,c) becomes -PV(b,c,a).
    if (f.form == shape::annuity) out += "-";
    out += f.office;
    out += '(';
    switch (f.form) {
    case shape::same:
        if (range != nullptr) out += range_text;
        for (size_t i = 0; i < text.size(); i++)
            out += (i > 0 ? "," : "") + text[i];
        break;
    case shape::swapped: out += text[1] + "," + text[0]; break;
    case shape::annuity: out += text[1] + "," + text[2] + "," + text[0]; break;
    case shape::indexed: out += range_text + "," + text[0]; break;
    // A literal count is raised at once, so 2 is written as 3. Any other expression is written as
    // (k)+1, which count_less_one recognises when the formula is read back. So
    // @vlookup(A0,B0:C9,1) becomes VLOOKUP(A1,B1:C10,2,TRUE()).
    case shape::lookup_n: {
        const expr_node *n = args[1];
        std::string column = n->op == OP_NUMBER ? std::string() : "(" + text[1] + ")+1";
        if (n->op == OP_NUMBER) append_number(column, n->number + 1);
        // TRUE() asks for the approximate search, which is the only fourth argument that reading
        // accepts.
        out += text[0] + "," + range_text + "," + column + ",TRUE()";
        break;
    }
    }
    out += ')';
    return true;
}

// The office form of an operator, or null when it has none.
const char *office_operator(int op) {
    // Only these nine codes have an office operator. The comparisons <=, >= and <> are written
    // from a negated comparison in to_office, and any other code without a function row is
    // refused.
    switch (op) {
    case OP_ADD: return "+";
    case OP_SUB: return "-";
    case OP_MUL: return "*";
    case OP_DIV: return "/";
    case OP_POWER: return "^";
    case OP_CONCAT: return "&";
    case OP_LT: return "<";
    case OP_EQ: return "=";
    case OP_GT: return ">";
    default: return nullptr;
    }
}

// Tries a function row first, then literals, references and the logical forms. It ends with the
// binary operators, each operand in its own parentheses, so (A1)+((B1)*(C1)) keeps its grouping
// under either language's binding.
bool to_office(const expr_node *e, std::string &out) {
    if (e == nullptr) return false;
    if (const office_function *f = office_by_op(e->op)) return call_to_office(e, *f, out);
    std::string l, r;
    switch (e->op) {
    case OP_NUMBER:
        // Infinite and NaN values have no literal in the office, so the formula is refused.
        if (!std::isfinite(e->number)) return false;
        // A negative number is parenthesised so its sign cannot bind differently against a
        // neighbouring operator, as in (2)^((-3)).
        if (e->number < 0) out += "(";
        append_number(out, e->number);
        if (e->number < 0) out += ")";
        return true;
    case OP_STRING:
        out += '"';
        // A quote inside the text is doubled, as the office reads it: He said "hi" becomes "He
        // said ""hi""".
        for (const char *p = e->text; *p != '\0'; p++)
            out += *p == '"' ? std::string("\"\"") : std::string(1, *p);
        out += '"';
        return true;
    case OP_REF: append_office_reference(out, e->marks, e->target()); return true;
    case OP_NEG:
        if (!to_office(e->right(), r)) return false;
        out += "-(" + r + ")";
        return true;
    case OP_NOT: {
        // a<=b, a>=b and a!=b are the negations of the other three comparisons.
        const expr_node *x = e->right();
        if (x == nullptr) return false;
        // For example, !(A0>B0) is written as (A1)<=(B1). A negation of anything other than these
        // three comparisons becomes NOT(...).
        const char *negated = x->op == OP_GT   ? "<="
                              : x->op == OP_LT ? ">="
                              : x->op == OP_EQ ? "<>"
                                               : nullptr;
        if (negated != nullptr) {
            if (!to_office(x->left(), l) || !to_office(x->right(), r)) return false;
            out += "(" + l + ")" + negated + "(" + r + ")";
            return true;
        }
        if (!to_office(x, r)) return false;
        out += "NOT(" + r + ")";
        return true;
    }
    case OP_AND:
    case OP_OR:
        if (!to_office(e->left(), l) || !to_office(e->right(), r)) return false;
        out += std::string(e->op == OP_AND ? "AND(" : "OR(") + l + "," + r + ")";
        return true;
    // The right node holds both branches, the true one on its left and the false one on its right.
    case OP_COND:
        if (e->right() == nullptr || !to_office(e->left(), l)) return false;
        {
            std::string a, b;
            if (!to_office(e->right()->left(), a) || !to_office(e->right()->right(), b))
                return false;
            out += "IF(" + l + "," + a + "," + b + ")";
        }
        return true;
    default: break;
    }
    const char *op = office_operator(e->op);
    // Refused when the code has no office operator or either operand is missing.
    if (op == nullptr || !to_office(e->left(), l) || !to_office(e->right(), r)) return false;
    out += "(" + l + ")" + op + "(" + r + ")";
    return true;
}

// ---- Office text to this program's language. The text is parsed into a small tree first,
// as the office binds its operators, and the tree is written out whole in parentheses.

struct office_node {
    // A range keeps its first corner in word and its second as its single child. Unary and percent
    // nodes have one child, binary nodes two, and a call one per argument; the other kinds have
    // none.
    enum kind { number, text, reference, range, name, unary, binary, percent, call } what;
    std::string
        word; // the number's, string's, reference's or name's text; the operator; the function
    std::vector<std::unique_ptr<office_node>> args;
};
using node_ptr = std::unique_ptr<office_node>;

// Parses the office text by precedence climbing from the NUL-terminated text at p. Once failed is
// set it stays set: every reading function then returns null, and callers check failed before
// using any result.
struct office_parser {
    const char *p;
    bool failed = false;

    void blanks() {
        while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')
            p++;
    }
    node_ptr fail() {
        failed = true;
        return nullptr;
    }
    static node_ptr make(office_node::kind k, std::string word) {
        auto n = std::make_unique<office_node>();
        n->what = k;
        n->word = std::move(word);
        return n;
    }

    // Binding strengths of the binary operators, weakest first.
    static int strength(const std::string &op) {
        // Zero means no binary operator here, which ends the loop in expression.
        if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") return 1;
        if (op == "&") return 2;
        if (op == "+" || op == "-") return 3;
        if (op == "*" || op == "/") return 4;
        if (op == "^") return 5;
        return 0;
    }
    // The binary operator at the reading place, or an empty text; read per character, as
    // every formula of a large file passes here between each two operands.
    std::string peek_operator() {
        blanks();
        switch (*p) {
        case '<':
            // "<>" and "<=" are taken as two characters; a lone "<" is one.
            if (p[1] == '>' || p[1] == '=') return std::string(p, 2);
            return "<";
        case '>':
            if (p[1] == '=') return ">=";
            return ">";
        // A leading "=" of the formula is stripped before parsing begins, so any "=" reached here
        // is the comparison.
        case '=':
        case '&':
        case '+':
        case '-':
        case '*':
        case '/':
        case '^': return std::string(1, *p);
        default: return "";
        }
    }

    // Reads an operand, then keeps taking operators at least as strong as weakest, parsing each
    // right side with strength s + 1. For 1+2*3, the right side of + is read at strength 4 and
    // takes 2*3. For 1-2-3, the right side stops at the second -, giving (1-2)-3; 2^3^2 likewise
    // gives (2^3)^2.
    node_ptr expression(int weakest) {
        node_ptr left = prefixed();
        for (;;) {
            if (failed) return nullptr;
            std::string op = peek_operator();
            int s = strength(op);
            if (s == 0 || s < weakest) return left;
            // The read position moves past the operator only once it is accepted. A weaker
            // operator is left for an outer call to take.
            p += op.size();
            // All are left-associative in the office, ^ included.
            node_ptr right = expression(s + 1);
            if (failed) return nullptr;
            node_ptr b = make(office_node::binary, op);
            b->args.push_back(std::move(left));
            b->args.push_back(std::move(right));
            left = std::move(b);
        }
    }
    // Signs are read before the operand, so a unary minus binds tighter than every binary
    // operator: -2^2 parses as (-2)^2. A plus sign is dropped, and each % after the operand wraps
    // it once more, so 50% becomes a percent node over 50.
    node_ptr prefixed() {
        blanks();
        if (*p == '-' || *p == '+') {
            char sign = *p++;
            node_ptr x = prefixed();
            if (failed || sign == '+') return x;
            node_ptr u = make(office_node::unary, "-");
            u->args.push_back(std::move(x));
            return u;
        }
        node_ptr x = primary();
        blanks();
        while (!failed && *p == '%') {
            p++;
            node_ptr pc = make(office_node::percent, "%");
            pc->args.push_back(std::move(x));
            x = std::move(pc);
            blanks();
        }
        return x;
    }
    // A reference "$A$1"; false (p unmoved) when the text is none.
    bool reference(std::string &word) {
        // Works on a copy of the position, so p moves only on success. The letters are
        // upper-cased, so a1 gives A1, and more than three letters is no reference.
        const char *q = p;
        std::string w;
        if (*q == '$') w += *q++;
        const char *letters = q;
        while (isalpha(static_cast<unsigned char>(*q)))
            w += static_cast<char>(toupper(*q++));
        if (q == letters || q - letters > 3) return false;
        if (*q == '$') w += *q++;
        if (!isdigit(static_cast<unsigned char>(*q))) return false;
        while (isdigit(static_cast<unsigned char>(*q)))
            w += *q++;
        // A following letter, digit, underscore, parenthesis, dot or ! means a longer word. LOG10(
        // thus reads as a function name and not as the reference LOG10.
        if (isalnum(static_cast<unsigned char>(*q)) || *q == '_' || *q == '(' || *q == '.' ||
            *q == '!')
            return false;
        word = w;
        p = q;
        return true;
    }
    node_ptr primary() {
        blanks();
        // A parenthesised expression must end at ")", or the parse fails.
        if (*p == '(') {
            p++;
            node_ptr x = expression(1);
            blanks();
            if (failed || *p != ')') return fail();
            p++;
            return x;
        }
        // A doubled quote inside the string stands for one, so "say ""x""" holds say "x". A string
        // left unterminated at the end of the text fails.
        if (*p == '"') {
            std::string t;
            for (p++;; p++) {
                if (*p == '\0') return fail();
                if (*p == '"') {
                    if (p[1] != '"') break;
                    p++;
                }
                t += *p;
            }
            p++;
            return make(office_node::text, t);
        }
        // Only the characters of the number are gathered here: digits, dots and an optional
        // exponent. Texts such as 1.2.3 or 1e are refused later, when write converts them.
        if (isdigit(static_cast<unsigned char>(*p)) || *p == '.') {
            const char *start = p;
            while (isdigit(static_cast<unsigned char>(*p)) || *p == '.')
                p++;
            if (*p == 'e' || *p == 'E') {
                p++;
                if (*p == '+' || *p == '-') p++;
                while (isdigit(static_cast<unsigned char>(*p)))
                    p++;
            }
            return make(office_node::number, std::string(start, p));
        }
        std::string ref;
        // Blanks are allowed around the colon, but a colon must be followed by a second reference
        // or the parse fails.
        if (reference(ref)) {
            blanks();
            if (*p != ':') return make(office_node::reference, ref);
            p++;
            blanks();
            std::string to;
            if (!reference(to)) return fail();
            node_ptr r = make(office_node::range, ref);
            r->args.push_back(make(office_node::reference, to));
            return r;
        }
        // Names may hold letters, digits, underscores and dots; a name followed by "(" is a
        // function call.
        if (isalpha(static_cast<unsigned char>(*p)) || *p == '_') {
            const char *start = p;
            while (isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '.')
                p++;
            std::string word(start, p);
            blanks();
            if (*p != '(') {
                // A sheet-qualified reference ("Other!A1") names another sheet: not ours.
                if (*p == '!') return fail();
                return make(office_node::name, word);
            }
            p++;
            node_ptr c = make(office_node::call, word);
            blanks();
            // Arguments may be separated by commas or semicolons. Empty parentheses give a call
            // with no arguments, and a missing argument, as in F(1,), fails in primary.
            if (*p != ')')
                for (;;) {
                    c->args.push_back(expression(1));
                    blanks();
                    if (failed) return nullptr;
                    if (*p == ')') break;
                    if (*p != ',' && *p != ';') return fail();
                    p++;
                }
            p++;
            return c;
        }
        return fail();
    }
};

// Writes a parsed office tree in this program's language, every operation in parentheses. names
// resolves office names to reference text; when it is null, any name other than TRUE or FALSE is
// refused. A false result refuses the formula, and out may then already hold part of the text.
struct vela_writer {
    office_name_lookup names;

    // Copies the $ marks and letters unchanged and lowers the row by one, so $B$10 becomes $B$9. A
    // row outside 1 to MAX_ROWS is refused.
    bool reference_text(const std::string &office, std::string &out) {
        const char *q = office.c_str();
        if (*q == '$') out += *q++;
        while (isalpha(static_cast<unsigned char>(*q)))
            out += *q++;
        if (*q == '$') out += *q++;
        long row = strtol(q, nullptr, 10);
        if (row < 1 || row > MAX_ROWS) return false;
        out += std::to_string(row - 1);
        return true;
    }
    // A range argument: a range, a single cell, or a name that stands for one.
    bool range_text(const office_node &n, std::string &out) {
        // The first corner is in word and the second in the range's one child.
        if (n.what == office_node::range)
            return reference_text(n.word, out) && (out += ':', true) &&
                   reference_text(n.args[0]->word, out);
        if (n.what == office_node::reference) return reference_text(n.word, out);
        if (n.what == office_node::name) {
            std::string r;
            // The lookup's text is appended as it stands, whether it names one cell or a range.
            if (names == nullptr || !names(n.word.c_str(), r)) return false;
            out += r;
            return true;
        }
        return false;
    }
    // Only the kind of node is checked here; whether a name resolves is settled later in
    // range_text.
    static bool is_range(const office_node &n) {
        return n.what == office_node::range || n.what == office_node::reference ||
               n.what == office_node::name;
    }

    // A lookup's column or row count, one less than the office's: k+1 (as written) gives k.
    bool count_less_one(const office_node &n, std::string &out) {
        // A literal is lowered directly: 3 gives 2.
        if (n.what == office_node::number) {
            double v = strtod(n.word.c_str(), nullptr);
            append_number(out, v - 1);
            return true;
        }
        // The (k)+1 that to_office writes for a computed count is read back as k itself. Anything
        // else is written as (n)-1.
        if (n.what == office_node::binary && n.word == "+" &&
            n.args[1]->what == office_node::number && strtod(n.args[1]->word.c_str(), nullptr) == 1)
            return write(*n.args[0], out);
        out += "(";
        if (!write(n, out)) return false;
        out += ")-1";
        return true;
    }

    // With negated set, only annuity rows match, since the minus sign stood in front of the call;
    // without it, annuity rows are skipped. A same-shaped row whose argument count does not fit
    // passes to the next row of the same name, as MAX has two. If no row fits, a range function
    // such as SUM(A1:B2;2) is refused.
    bool call(const office_node &n, std::string &out, bool negated) {
        size_t count = n.args.size();
        for (const office_function &f : office_functions) {
            if (strcasecmp(f.office, n.word.c_str()) != 0) continue;
            const function_info *info = function_by_op(f.op);
            if ((f.form == shape::annuity) != negated) continue;
            std::string head = std::string("@") + info->word + "(";
            switch (f.form) {
            case shape::same:
                if (info->form == FORM_RANGE || info->form == FORM_RANGE_OR_LIST) {
                    if (count != 1 || !is_range(*n.args[0])) continue;
                    out += head;
                    if (!range_text(*n.args[0], out)) return false;
                    out += ")";
                    return true;
                }
                // A list takes at least two arguments, a one-argument form exactly one, a
                // two-argument form two, and every other form three.
                if (info->form == FORM_LIST
                        ? count < 2
                        : count != static_cast<size_t>(info->form == FORM_ONE   ? 1
                                                       : info->form == FORM_TWO ? 2
                                                                                : 3))
                    continue;
                out += head;
                for (size_t i = 0; i < count; i++) {
                    if (i > 0) out += ",";
                    if (!write(*n.args[i], out)) return false;
                }
                out += ")";
                return true;
            case shape::swapped:
                if (count != 2) return false;
                out += head;
                // ATAN2(x,y) is read as @atan2(y,x).
                if (!write(*n.args[1], out) || !(out += ",", write(*n.args[0], out))) return false;
                out += ")";
                return true;
            case shape::annuity:
                if (count != 3) return false;
                out += head;
                // The office's third argument comes first here: PV(b;c;a) under a minus sign
                // becomes @pv(a,b,c).
                if (!write(*n.args[2], out) || !(out += ",", write(*n.args[0], out)) ||
                    !(out += ",", write(*n.args[1], out)))
                    return false;
                out += ")";
                return true;
            case shape::indexed:
                // INDEX(r;n) becomes @index(n,r), and its first office argument must be a range.
                if (count != 2 || !is_range(*n.args[0])) return false;
                out += head;
                if (!write(*n.args[1], out)) return false;
                out += ",";
                if (!range_text(*n.args[0], out)) return false;
                out += ")";
                return true;
            case shape::lookup_n: {
                // Only the search for the last value not above the one sought means the same.
                if (count != 4 || !is_range(*n.args[1])) return false;
                const office_node &sorted = *n.args[3];
                bool approximate =
                    (sorted.what == office_node::call &&
                     strcasecmp(sorted.word.c_str(), "TRUE") == 0 && sorted.args.empty()) ||
                    (sorted.what == office_node::name &&
                     strcasecmp(sorted.word.c_str(), "TRUE") == 0) ||
                    (sorted.what == office_node::number &&
                     strtod(sorted.word.c_str(), nullptr) != 0);
                if (!approximate) return false;
                out += head;
                if (!write(*n.args[0], out)) return false;
                out += ",";
                if (!range_text(*n.args[1], out)) return false;
                out += ",";
                if (!count_less_one(*n.args[2], out)) return false;
                out += ")";
                return true;
            }
            }
        }
        // Only an unsigned call may be one of the logical functions. A signed call that matches
        // nothing returns false, and the unary writer then falls back to -(...).
        return !negated && logic_call(n, out);
    }

    // The office functions that are operators here.
    bool logic_call(const office_node &n, std::string &out) {
        const char *word = n.word.c_str();
        size_t count = n.args.size();
        // TRUE() and FALSE() become 1 and 0, and PI() becomes @pi.
        if (count == 0 && (strcasecmp(word, "TRUE") == 0 || strcasecmp(word, "FALSE") == 0)) {
            out += strcasecmp(word, "TRUE") == 0 ? "1" : "0";
            return true;
        }
        if (count == 0 && strcasecmp(word, "PI") == 0) {
            out += "@pi";
            return true;
        }
        if (count == 1 && strcasecmp(word, "NOT") == 0) {
            out += "!(";
            if (!write(*n.args[0], out)) return false;
            out += ")";
            return true;
        }
        bool is_and = strcasecmp(word, "AND") == 0;
        // AND and OR are taken only with exactly two arguments; with three or more they are
        // refused.
        if (count == 2 && (is_and || strcasecmp(word, "OR") == 0)) {
            out += "((";
            if (!write(*n.args[0], out)) return false;
            out += is_and ? ")&(" : ")|(";
            if (!write(*n.args[1], out)) return false;
            out += "))";
            return true;
        }
        return false;
    }

    bool write(const office_node &n, std::string &out) {
        switch (n.what) {
        case office_node::number: {
            double v;
            // from_chars must consume the whole text and give a finite value. So 1.2.3, 1e and
            // 1e999 (out of range) are each refused.
            auto [end, ec] = std::from_chars(n.word.data(), n.word.data() + n.word.size(), v);
            if (ec != std::errc() || end != n.word.data() + n.word.size() || !std::isfinite(v))
                return false;
            append_number(out, v);
            return true;
        }
        case office_node::text: {
            // A string literal here cannot hold a quote, nor end in a backslash.
            if (n.word.find('"') != std::string::npos || (!n.word.empty() && n.word.back() == '\\'))
                return false;
            out += "\"" + n.word + "\"";
            return true;
        }
        case office_node::reference: return reference_text(n.word, out);
        case office_node::range: return false; // a range stands only as a function's argument
        case office_node::name: {
            // The bare names TRUE and FALSE become 1 and 0, as their calls do.
            if (strcasecmp(n.word.c_str(), "TRUE") == 0 ||
                strcasecmp(n.word.c_str(), "FALSE") == 0) {
                out += strcasecmp(n.word.c_str(), "TRUE") == 0 ? "1" : "0";
                return true;
            }
            std::string r;
            // A name that resolves to a range, shown by a colon, cannot stand as a single value.
            if (names == nullptr || !names(n.word.c_str(), r) || r.find(':') != std::string::npos)
                return false;
            out += r;
            return true;
        }
        case office_node::unary: {
            const office_node &x = *n.args[0];
            // -PV(...) is @pv: the sign is the office's way of counting money paid out.
            if (x.what == office_node::call) {
                std::string text;
                if (call(x, text, true)) {
                    out += text;
                    return true;
                }
            }
            out += "-(";
            if (!write(x, out)) return false;
            out += ")";
            return true;
        }
        case office_node::percent:
            // A percent divides by 100: 50% becomes ((50)/100).
            out += "((";
            if (!write(*n.args[0], out)) return false;
            out += ")/100)";
            return true;
        case office_node::binary: {
            const std::string &op = n.word;
            // & becomes # and <> becomes !=; the other operators keep their office text.
            const char *here = op == "&" ? "#" : op == "<>" ? "!=" : op.c_str();
            out += "((";
            if (!write(*n.args[0], out)) return false;
            out += ")";
            out += here;
            out += "(";
            if (!write(*n.args[1], out)) return false;
            out += "))";
            return true;
        }
        case office_node::call: {
            // If no unsigned row matches, a PV without its minus sign is taken as the negation of
            // @pv. PV(b;c;a) becomes -(@pv(a,b,c)).
            if (call(n, out, false)) return true;
            // An annuity without its sign is the negation of ours.
            std::string text;
            if (!call(n, text, true)) return false;
            out += "-(" + text + ")";
            return true;
        }
        }
        return false;
    }
};

} // namespace

// Clears out and converts the tree. On false, out may still hold part of the text.
bool office_formula_text(const expr_node *e, std::string &out) {
    out.clear();
    return to_office(e, out);
}

// Strips one leading "=", parses the whole text, and refuses it when anything is left over after
// the expression or the parse fails. Only then is the tree written, with names used to resolve any
// named cells or ranges.
bool vela_formula_text(const char *office, std::string &out, office_name_lookup names) {
    out.clear();
    office_parser parser{office};
    parser.blanks();
    if (*parser.p == '=') parser.p++;
    node_ptr tree = parser.expression(1);
    parser.blanks();
    if (parser.failed || tree == nullptr || *parser.p != '\0') return false;
    vela_writer writer{names};
    return writer.write(*tree, out);
}
