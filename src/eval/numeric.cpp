// The numeric evaluator: one recursive walk over an expression tree that returns a number and
// leaves trouble in eval_error. Also the math guard, the floating-point trap with its guard
// point, and the lookup of a cell by column letters and row number.
#include "eval/eval.h"

#include <cerrno>
#include <cfenv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>

#include "eval/dates.h"
#include "eval/functions.h"
#include "lang/functions_table.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/number_scanner.h"

error_code eval_error = NO_ERROR;
bool illegal_expression = false;
int current_row = 0, current_col = 0;
int iteration = 1;
sigjmp_buf eval_guard;
volatile sig_atomic_t eval_guard_armed = 0;

void reset_evaluator() {
    eval_error = NO_ERROR;
    illegal_expression = false;
    current_row = current_col = 0;
    iteration = 1;
    eval_guard_armed = 0;
    restore_fpe_handler();
}

// ---- the math guard, the trap and its guard point ----

double call_math1(double (*f)(double), double x) {
    errno = 0;
    double result = f(x);
    if (errno != 0) eval_error = ERROR;
    return result;
}

double call_math2(double (*f)(double, double), double x, double y) {
    errno = 0;
    double result = f(x, y);
    if (errno != 0) eval_error = ERROR;
    return result;
}

namespace {

// What the floating-point signal did before the trap was installed: the program's own handler,
// the default action or nothing.
struct sigaction handler_found;

// Whether the trap is the signal's handler. It stays installed from the first evaluation on,
// so an evaluation costs no system call; a signal outside an evaluation is passed on.
volatile sig_atomic_t trap_installed = 0;

// A signal with no evaluation to resume goes where it would have gone without the trap.
void pass_on(int signal_number) {
    restore_fpe_handler();
    bool plain_function = !(handler_found.sa_flags & SA_SIGINFO) &&
                          handler_found.sa_handler != SIG_DFL &&
                          handler_found.sa_handler != SIG_IGN;
    if (plain_function)
        handler_found.sa_handler(signal_number);
    else
        raise(signal_number);
}

} // namespace

void fpe_trap(int signal_number) {
    feclearexcept(FE_ALL_EXCEPT);
    if (!eval_guard_armed) {
        pass_on(signal_number);
        return;
    }
    eval_guard_armed = 0;
    siglongjmp(eval_guard, 1);
}

void install_fpe_trap() {
    if (trap_installed) return;
    struct sigaction before;
    sigaction(SIGFPE, nullptr, &before);
    // Installed again before being restored, the trap keeps the handler it found first.
    if (before.sa_handler != fpe_trap) handler_found = before;
    struct sigaction trap = {};
    trap.sa_handler = fpe_trap;
    sigemptyset(&trap.sa_mask);
    trap.sa_flags = SA_RESTART;
    sigaction(SIGFPE, &trap, nullptr);
    trap_installed = 1;
}

void restore_fpe_handler() {
    if (!trap_installed) return;
    trap_installed = 0;
    // A handler set by someone else since the trap was installed stays.
    struct sigaction now;
    sigaction(SIGFPE, nullptr, &now);
    if (now.sa_handler == fpe_trap) sigaction(SIGFPE, &handler_found, nullptr);
}

int truncate_to_int(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(x);
}

// ---- cells read by position ----

cell *cell_by_name(char *letters, double row) {
    if (letters == nullptr) {
        eval_error = ERROR;
        return nullptr;
    }
    double r = std::floor(row);
    cell *found = nullptr;
    // A row that is not a number, or lies outside the table, names no cell.
    if (r >= 0 && r < table_rows && strlen(letters) <= 2) {
        int column = (letters[0] & 0x5F) - 'A';
        if (letters[0] != '\0' && letters[1] != '\0')
            column = (column + 1) * 26 + (letters[1] & 0x5F) - 'A';
        if (column >= 0 && column < table_cols) {
            found = cell_table[static_cast<int>(r)][column];
            if (found != nullptr && found->error_kind != NO_ERROR) eval_error = INVALID;
        }
    }
    velaxfree(letters);
    return found;
}

area range_bounds(const expr_node *range) {
    return sorted_area(range->from_target(), range->to_target());
}

expr_node *first_of(const expr_node *pair) {
    return pair != nullptr ? pair->left() : nullptr;
}
expr_node *second_of(const expr_node *pair) {
    return pair != nullptr ? pair->right() : nullptr;
}

namespace {

// ---- range reductions ----

// The sample standard deviation of the numbers in the rectangle, in two passes: the mean, then
// the squared deviations from it. Every value is first scaled by the same power of two so that
// the largest has a magnitude below 1: neither the sum nor the squares can overflow, and the
// result is scaled back only at the end, so that it is exact wherever a double can hold it.
// The deviations from the rounded mean are corrected by their own sum, which cancels the
// rounding of the mean. Equal values give exactly 0; an infinite or not-a-number value gives
// not-a-number.
double sample_deviation(int first_row, int first_col, int last_row, int last_col) {
    int count = 0, exponent = INT_MIN;
    double lowest = 0, highest = 0;
    for (int r = first_row; r <= last_row; r++)
        for (int c = first_col; c <= last_col; c++) {
            const cell *p = cell_table[r][c];
            if (p == nullptr || !(p->flags & HAS_VALUE)) continue;
            double x = p->value;
            if (!std::isfinite(x)) return NAN;
            if (count == 0 || x < lowest) lowest = x;
            if (count == 0 || x > highest) highest = x;
            int e;
            frexp(x, &e);
            if (x != 0 && e > exponent) exponent = e;
            count++;
        }
    if (count < 2 || lowest == highest) return 0;
    double scaled_sum = 0;
    for (int r = first_row; r <= last_row; r++)
        for (int c = first_col; c <= last_col; c++) {
            const cell *p = cell_table[r][c];
            if (p != nullptr && (p->flags & HAS_VALUE)) scaled_sum += ldexp(p->value, -exponent);
        }
    double n = count;
    double mean = scaled_sum / n;
    double deviations = 0, squares = 0;
    for (int r = first_row; r <= last_row; r++)
        for (int c = first_col; c <= last_col; c++) {
            const cell *p = cell_table[r][c];
            if (p == nullptr || !(p->flags & HAS_VALUE)) continue;
            double d = ldexp(p->value, -exponent) - mean;
            deviations += d;
            squares += d * d;
        }
    double variance = (squares - deviations * deviations / n) / (n - 1);
    return variance > 0 ? ldexp(sqrt(variance), exponent) : 0;
}

double reduce_range(int op, const expr_node *range) {
    area box = range_bounds(range);
    int last_row = box.r2 < table_rows ? box.r2 : table_rows - 1;
    int last_col = box.c2 < table_cols ? box.c2 : table_cols - 1;
    int count = 0;
    double sum = 0, product = 1, extreme = 0;
    for (int r = box.r1; r <= last_row; r++) {
        for (int c = box.c1; c <= last_col; c++) {
            const cell *p = cell_table[r][c];
            if (p == nullptr || !(p->flags & HAS_VALUE)) continue;
            if (p->error_kind != NO_ERROR) eval_error = INVALID;
            double x = p->value;
            if (count == 0) {
                extreme = x;
            } else if ((op == OP_RMAX && x > extreme) || (op == OP_RMIN && x < extreme)) {
                extreme = x;
            }
            count++;
            sum += x;
            product *= x;
        }
    }
    switch (op) {
    case OP_SUM: return sum;
    case OP_PROD: return product;
    case OP_COUNT: return count;
    case OP_AVG: return count == 0 ? 0 : sum / count;
    case OP_RMAX:
    case OP_RMIN: return extreme;
    case OP_STDDEV: return sample_deviation(box.r1, box.c1, last_row, last_col);
    }
    return 0;
}

// @max and @min over a list: e1 first, then the chain from the last argument back to e2.
double list_extreme(const expr_node *e) {
    double best = eval_numeric(e->right());
    for (const expr_node *item = e->left(); item != nullptr; item = item->left()) {
        double x = eval_numeric(item->right());
        if (e->op == OP_LMAX ? x > best : x < best) best = x;
    }
    return best;
}

// ---- rounding ----

// To an integer: halves to the even neighbour, or upwards with the rndinfinity option.
double round_to_integer(double x) {
    if (!std::isfinite(x)) return x;
    double f = std::floor(x);
    double fraction = x - f;
    if (rndinfinity) return fraction >= 0.5 ? std::ceil(x) : f;
    if (fraction < 0.5) return f;
    if (fraction > 0.5) return f + 1;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// Past 400 steps of ten the scale has long reached infinity or zero and stops changing, so
// the steps stop there without changing the result.
constexpr int most_scale_steps = 400;

double round_to_places(const expr_node *e) {
    int k = truncate_to_int(eval_numeric(e->right()));
    if (k > most_scale_steps) k = most_scale_steps;
    if (k < -most_scale_steps) k = -most_scale_steps;
    double scale = 1.0;
    for (int i = 0; i < k; i++)
        scale *= 10.0;
    for (int i = 0; i > k; i--)
        scale /= 10.0;
    double x = eval_numeric(e->left());
    // A scale beyond the range of doubles must not turn the number into infinity or
    // not-a-number: far to the right x has no digits left to round, far to the left it is 0.
    if (scale == 0) return std::isnan(x) ? x : 0;
    if (std::isinf(scale)) return x;
    double v = x * scale;
    if (std::isinf(v) && std::isfinite(x)) return x;
    return round_to_integer(v) / scale;
}

// ---- operators ----

double divide(const expr_node *e) {
    double a = eval_numeric(e->left());
    double b = eval_numeric(e->right());
    if (b == 0) {
        eval_error = ERROR;
        return 0;
    }
    return a / b;
}

// The remainder of the floors of both operands; its sign follows the divisor.
double modulo(const expr_node *e) {
    double a = std::floor(eval_numeric(e->left()));
    double b = std::floor(eval_numeric(e->right()));
    if (b == 0) {
        eval_error = ERROR;
        return 0;
    }
    return a - std::floor(a / b) * b;
}

double conditional(const expr_node *e) {
    double c = eval_numeric(e->left());
    return eval_numeric(c == 0 ? second_of(e->right()) : first_of(e->right()));
}

// ---- functions of strings ----

double string_to_number(const expr_node *e) {
    char *s = eval_string(e->right());
    if (s == nullptr) return 0;
    double value = 0;
    number_scanner(s, &value);
    velaxfree(s);
    return value;
}

double strings_equal(const expr_node *e) {
    char *a = eval_string(e->left());
    char *b = eval_string(e->right());
    double result;
    if (a == nullptr || b == nullptr)
        result = a == b ? 1 : 0;
    else
        result = strcmp(a, b) == 0 ? 1 : 0;
    if (a != nullptr) velaxfree(a);
    if (b != nullptr) velaxfree(b);
    return result;
}

double value_by_name(const expr_node *e) {
    double row = eval_numeric(e->right());
    const cell *c = cell_by_name(eval_string(e->left()), row);
    return c != nullptr && (c->flags & HAS_VALUE) ? c->value : 0;
}

// ---- functions of other families, reached with their arguments prepared ----

double financial(const expr_node *e) {
    double c = eval_numeric(second_of(e->right()));
    double b = eval_numeric(first_of(e->right()));
    double a = eval_numeric(e->left());
    return finfunc(e->op, a, b, c);
}

double date_or_time(const expr_node *e) {
    int third = truncate_to_int(eval_numeric(second_of(e->right())));
    int second = truncate_to_int(eval_numeric(first_of(e->right())));
    int first = truncate_to_int(eval_numeric(e->left()));
    return e->op == OP_DTS ? dts_seconds(first, second, third) : tts_seconds(first, second, third);
}

double lookup(const expr_node *e) {
    area box = range_bounds(e->right());
    switch (e->op) {
    case OP_LOOKUP:
        return lookup_in_range(e->left(), box.r1, box.c1, box.r2, box.c2, box.r1 == box.r2 ? 1 : 0,
                               box.c1 == box.c2 ? 1 : 0);
    case OP_HLOOKUP: {
        int n = truncate_to_int(eval_numeric(second_of(e->left())));
        return lookup_in_range(first_of(e->left()), box.r1, box.c1, box.r2, box.c2, n, 0);
    }
    case OP_VLOOKUP: {
        int n = truncate_to_int(eval_numeric(second_of(e->left())));
        return lookup_in_range(first_of(e->left()), box.r1, box.c1, box.r2, box.c2, 0, n);
    }
    }
    return index_in_range(eval_numeric(e->left()), box.r1, box.c1, box.r2, box.c2);
}

double illegal() {
    show_message("Illegal numeric expression");
    illegal_expression = true;
    eval_error = ERROR;
    return 0;
}

double reference_value(const expr_node *e) {
    const cell *c = e->target();
    if (c == nullptr) {
        eval_error = INVALID;
        return 0;
    }
    if (c->error_kind != NO_ERROR) eval_error = INVALID;
    return c->value;
}

// ---- comparisons ----

// What one side of a comparison gives. A reference gives what its cell holds: a number, a label
// (a label beside a number is no text), or nothing, which takes the kind of the other side. A
// conditional gives what its chosen branch gives.
struct operand {
    enum { NUMBER, TEXT, NOTHING } kind;
    double number;
    char *text;     // owned; set for TEXT only
    bool from_cell; // its kind is what a cell held, not what the formula says
};

bool stands_for_text(const expr_node *e) {
    if (e->op == OP_STRING || e->op == OP_CONCAT) return true;
    const function_info *f = function_by_op(e->op);
    return f != nullptr && f->gives_text;
}

operand comparison_operand(expr_node *e) {
    if (e != nullptr && e->op == OP_REF && e->target() != nullptr) {
        const cell *c = e->target();
        if (c->error_kind != NO_ERROR) eval_error = INVALID;
        if (c->flags & HAS_VALUE) return {operand::NUMBER, c->value, nullptr, true};
        if (c->label != nullptr) return {operand::TEXT, 0, velaxstrdup(c->label), true};
        return {operand::NOTHING, c->value, nullptr, true};
    }
    if (e != nullptr && e->op == OP_FIXED) return comparison_operand(e->right());
    if (e != nullptr && (e->op == OP_COND || e->op == OP_IF)) {
        double c = eval_numeric(e->left());
        return comparison_operand(c == 0 ? second_of(e->right()) : first_of(e->right()));
    }
    if (e != nullptr && stands_for_text(e)) {
        char *s = eval_string(e);
        return {operand::TEXT, 0, s != nullptr ? s : velaxstrdup(""), false};
    }
    return {operand::NUMBER, eval_numeric(e), nullptr, false};
}

// Two texts compare by their characters (byte order is code point order in UTF-8), anything
// else as numbers. A text against a number has no order: when the formula alone says so, it
// cannot be a numeric expression; when a cell's contents made it so, the result is INVALID.
double compare(const expr_node *e) {
    operand a = comparison_operand(e->left());
    operand b = comparison_operand(e->right());
    int order = 0;
    bool ordered = true;
    if (a.kind == operand::TEXT || b.kind == operand::TEXT) {
        if (a.kind == operand::NUMBER || b.kind == operand::NUMBER) {
            ordered = false;
            if (a.from_cell || b.from_cell)
                eval_error = INVALID;
            else
                illegal();
        } else {
            order = strcmp(a.kind == operand::TEXT ? a.text : "",
                           b.kind == operand::TEXT ? b.text : "");
        }
    } else if (a.number < b.number) {
        order = -1;
    } else if (a.number > b.number) {
        order = 1;
    } else if (a.number != b.number) {
        ordered = false; // not-a-number
    }
    if (a.text != nullptr) velaxfree(a.text);
    if (b.text != nullptr) velaxfree(b.text);
    if (!ordered) return 0;
    switch (e->op) {
    case OP_LT: return order < 0 ? 1 : 0;
    case OP_EQ: return order == 0 ? 1 : 0;
    default: return order > 0 ? 1 : 0;
    }
}

// Every operator but the few that make up most formulas; kept apart so that the walk through
// those few stays a small function.
[[gnu::noinline]] double eval_other(expr_node *e) {
    switch (e->op) {
    case OP_FIXED: return eval_numeric(e->right());
    case OP_NEG: return -eval_numeric(e->right());
    case OP_DIV: return divide(e);
    case OP_MOD: return modulo(e);
    case OP_POWER:
    case OP_POW: {
        double b = eval_numeric(e->right());
        return call_math2(pow, eval_numeric(e->left()), b);
    }
    case OP_ATAN2: {
        double b = eval_numeric(e->right());
        return call_math2(atan2, eval_numeric(e->left()), b);
    }
    case OP_HYPOT: {
        double b = eval_numeric(e->right());
        return call_math2(hypot, eval_numeric(e->left()), b);
    }
    case OP_LT:
    case OP_EQ:
    case OP_GT: return compare(e);
    // Not-a-number counts as non-zero in the boolean operators.
    case OP_AND:
        if (eval_numeric(e->left()) == 0) return 0;
        return eval_numeric(e->right()) != 0 ? 1 : 0;
    case OP_OR:
        if (eval_numeric(e->left()) != 0) return 1;
        return eval_numeric(e->right()) != 0 ? 1 : 0;
    case OP_NOT: return eval_numeric(e->right()) == 0 ? 1 : 0;
    case OP_COND:
    case OP_IF: return conditional(e);
    case OP_DTR: return eval_numeric(e->right()) * 0.017453292519943295;
    case OP_RTD: return eval_numeric(e->right()) * 57.29577951308232;
    case OP_RND: return round_to_integer(eval_numeric(e->right()));
    case OP_ROUND: return round_to_places(e);
    case OP_SUM:
    case OP_PROD:
    case OP_AVG:
    case OP_COUNT:
    case OP_STDDEV:
    case OP_RMAX:
    case OP_RMIN: return reduce_range(e->op, e);
    case OP_LMAX:
    case OP_LMIN: return list_extreme(e);
    case OP_MYROW: return current_row;
    case OP_MYCOL: return current_col;
    case OP_NUMITER: return iteration;
    case OP_STON: return string_to_number(e);
    case OP_EQS: return strings_equal(e);
    case OP_NVAL: return value_by_name(e);
    case OP_PV:
    case OP_FV:
    case OP_PMT: return financial(e);
    case OP_DTS:
    case OP_TTS: return date_or_time(e);
    case OP_HOUR:
    case OP_MINUTE:
    case OP_SECOND:
    case OP_MONTH:
    case OP_DAY:
    case OP_YEAR: return time_part(e->op, eval_numeric(e->right()));
    case OP_NOW: return time_part(OP_NOW, 0);
    case OP_LOOKUP:
    case OP_HLOOKUP:
    case OP_VLOOKUP:
    case OP_INDEX: return lookup(e);
    }
    // The plain one-argument math functions are computed by the library call their row names.
    const function_info *f = function_by_op(e->op);
    if (f != nullptr && f->math != nullptr) return call_math1(f->math, eval_numeric(e->right()));
    return illegal();
}

} // namespace

double eval_numeric(expr_node *e) {
    if (e == nullptr) {
        eval_error = INVALID;
        return 0;
    }
    switch (e->op) {
    case OP_NUMBER: return e->number;
    case OP_REF: return reference_value(e);
    case OP_ADD: {
        double a = eval_numeric(e->left());
        return a + eval_numeric(e->right());
    }
    case OP_SUB: {
        double a = eval_numeric(e->left());
        return a - eval_numeric(e->right());
    }
    case OP_MUL: {
        double a = eval_numeric(e->left());
        return a * eval_numeric(e->right());
    }
    default: return eval_other(e);
    }
}
