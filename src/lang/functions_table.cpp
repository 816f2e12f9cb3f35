// The table of functions. The rows of each help screen stand in the order the screen shows them.
#include "lang/functions_table.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "model/expr.h"

// clang-format off
const function_info function_table[] = {
    // Range functions.
    {"sum", OP_SUM, FORM_RANGE, false, nullptr, HELP_RANGE,
     {"     @sum(r)      Sum of the numbers in the range r."}},
    {"prod", OP_PROD, FORM_RANGE, false, nullptr, HELP_RANGE,
     {"     @prod(r)     Product of the numbers."}},
    {"avg", OP_AVG, FORM_RANGE, false, nullptr, HELP_RANGE,
     {"     @avg(r)      Average of the numbers."}},
    {"count", OP_COUNT, FORM_RANGE, false, nullptr, HELP_RANGE,
     {"     @count(r)    How many cells hold numbers."}},
    {"max", OP_RMAX, FORM_RANGE_OR_LIST, false, nullptr, HELP_RANGE,
     {"     @max(r)      Largest number; @max(e1,e2,...) of several values."}},
    {"min", OP_RMIN, FORM_RANGE_OR_LIST, false, nullptr, HELP_RANGE,
     {"     @min(r)      Smallest number; @min(e1,e2,...) of several values."}},
    {"stddev", OP_STDDEV, FORM_RANGE, false, nullptr, HELP_RANGE,
     {"     @stddev(r)   Sample standard deviation."}},
    {"index", OP_INDEX, FORM_VALUE_RANGE, false, nullptr, HELP_RANGE,
     {"     @index(n,r)      The n-th number of a row or column range."}},
    {"stindex", OP_STINDEX, FORM_VALUE_RANGE, true, nullptr, HELP_RANGE,
     {"     @stindex(n,r)    The n-th label of a row or column range."}},
    // A lookup takes its result from cells beside its range, at an offset known only when it
    // runs: it is volatile.
    {"lookup", OP_LOOKUP, FORM_VALUE_RANGE, false, nullptr, HELP_RANGE,
     {"     @lookup(e,r)     Find e in a row (column) range; the value below",
      "                      (to the right of) the last entry not above e."}, VOLATILE},
    {"hlookup", OP_HLOOKUP, FORM_VALUE_RANGE_N, false, nullptr, HELP_RANGE,
     {"     @hlookup(e,r,n)  Find e in the first row of r; the value n rows down."}, VOLATILE},
    {"vlookup", OP_VLOOKUP, FORM_VALUE_RANGE_N, false, nullptr, HELP_RANGE,
     {"     @vlookup(e,r,n)  Find e in the first column; the value n columns",
      "                      to the right."}, VOLATILE},

    // Numeric functions.
    {"atan2", OP_ATAN2, FORM_TWO, false, nullptr, HELP_NUMERIC,
     {"     @atan2(y,x)  Arc tangent of y/x.     @hypot(x,y)  Length of (x,y)."}},
    {"hypot", OP_HYPOT, FORM_TWO, false, nullptr, HELP_NUMERIC, {}},
    {"pow", OP_POW, FORM_TWO, false, nullptr, HELP_NUMERIC,
     {"     @pow(x,y)    x to the power y.       @sqrt(x)     Square root."}},
    {"sqrt", OP_SQRT, FORM_ONE, false, sqrt, HELP_NUMERIC, {}},
    {"exp", OP_EXP, FORM_ONE, false, exp, HELP_NUMERIC,
     {"     @exp(x)      e to the power x.       @ln(x) @log(x)  Log base e, 10."}},
    {"ln", OP_LN, FORM_ONE, false, log, HELP_NUMERIC, {}},
    {"log", OP_LOG, FORM_ONE, false, log10, HELP_NUMERIC, {}},
    {"abs", OP_ABS, FORM_ONE, false, fabs, HELP_NUMERIC,
     {"     @abs(x) @fabs(x)  Absolute value.  @ceil(x) @floor(x)  Round up, down."}},
    {"fabs", OP_FABS, FORM_ONE, false, fabs, HELP_NUMERIC, {}},
    {"ceil", OP_CEIL, FORM_ONE, false, ceil, HELP_NUMERIC, {}},
    {"floor", OP_FLOOR, FORM_ONE, false, floor, HELP_NUMERIC, {}},
    {"rnd", OP_RND, FORM_ONE, false, nullptr, HELP_NUMERIC,
     {"     @rnd(x)      Nearest integer.        @round(x,n)  To n decimals."}},
    {"round", OP_ROUND, FORM_TWO, false, nullptr, HELP_NUMERIC, {}},
    {"if", OP_IF, FORM_THREE, false, nullptr, HELP_NUMERIC,
     {"     @if(c,x,y)   x if c is not 0, else y."}},
    {"max", OP_LMAX, FORM_LIST, false, nullptr, HELP_NUMERIC,
     {"     @max(x,y,...) @min(x,y,...)  Largest, smallest of the values."}},
    {"min", OP_LMIN, FORM_LIST, false, nullptr, HELP_NUMERIC, {}},
    {"pi", 0, FORM_CONSTANT, false, nullptr, HELP_NUMERIC,
     {"     @pi          3.14159...              @dtr(x) @rtd(x)  To rad., to deg."}},
    {"dtr", OP_DTR, FORM_ONE, false, nullptr, HELP_NUMERIC, {}},
    {"rtd", OP_RTD, FORM_ONE, false, nullptr, HELP_NUMERIC, {}},
    {"myrow", OP_MYROW, FORM_NONE, false, nullptr, HELP_NUMERIC,
     {"     @myrow @mycol  The calculating cell's row and column."}, VOLATILE},
    {"mycol", OP_MYCOL, FORM_NONE, false, nullptr, HELP_NUMERIC, {}, VOLATILE},
    {"numiter", OP_NUMITER, FORM_NONE, false, nullptr, HELP_NUMERIC,
     {"     @numiter     The number of the recalculation pass."}, VOLATILE},
    {"ston", OP_STON, FORM_ONE, false, nullptr, HELP_NUMERIC,
     {"     @ston(s)     The number at the start of the string s."}},
    {"eqs", OP_EQS, FORM_TWO, false, nullptr, HELP_NUMERIC,
     {"     @eqs(s1,s2)  1 if the two strings are equal, else 0."}},
    {"nval", OP_NVAL, FORM_TWO, false, nullptr, HELP_NUMERIC,
     {"     @nval(c,r)   The number in the cell named by column letters c, row r."}, VOLATILE},
    {"sin", OP_SIN, FORM_ONE, false, sin, HELP_NUMERIC,
     {"     @sin(x) @cos(x) @tan(x)  Trigonometry, x in radians."}},
    {"cos", OP_COS, FORM_ONE, false, cos, HELP_NUMERIC, {}},
    {"tan", OP_TAN, FORM_ONE, false, tan, HELP_NUMERIC, {}},
    {"asin", OP_ASIN, FORM_ONE, false, asin, HELP_NUMERIC,
     {"     @asin(x) @acos(x) @atan(x)  Inverse trigonometry, in radians."}},
    {"acos", OP_ACOS, FORM_ONE, false, acos, HELP_NUMERIC, {}},
    {"atan", OP_ATAN, FORM_ONE, false, atan, HELP_NUMERIC, {}},

    // String functions.
    {"substr", OP_SUBSTR, FORM_THREE, true, nullptr, HELP_STRING,
     {"     @substr(s,a,b)  Characters a to b of s, counting from 1."}},
    {"fmt", OP_FMT, FORM_TWO, true, nullptr, HELP_STRING,
     {"     @fmt(f,x)       x printed with the format f; use e, E, f, g and G."}},
    {"sval", OP_SVAL, FORM_TWO, true, nullptr, HELP_STRING,
     {"     @sval(c,r)      The label of the cell named by column letters c,",
      "                     row r."}, VOLATILE},
    {"ext", OP_EXT, FORM_TWO, true, nullptr, HELP_STRING,
     {"     @ext(cmd,x)     The first line printed by the command cmd run with",
      "                     the number x (only when external functions are on)."}, VOLATILE},
    {"coltoa", OP_COLTOA, FORM_ONE, true, nullptr, HELP_STRING,
     {"     @coltoa(n)      The letters of column n: @coltoa(27) is AB."}},
    {"upper", OP_UPPER, FORM_ONE, true, nullptr, HELP_STRING,
     {"     @upper(s)       s in upper case."}},
    {"lower", OP_LOWER, FORM_ONE, true, nullptr, HELP_STRING,
     {"     @lower(s)       s in lower case."}},
    {"capital", OP_CAPITAL, FORM_ONE, true, nullptr, HELP_STRING,
     {"     @capital(s)     s with each word's first letter in upper case."}},

    // Financial functions.
    {"pmt", OP_PMT, FORM_THREE_ALT, false, nullptr, HELP_FINANCIAL,
     {"     @pmt(p,r,n)   The payment per period on a loan of p at an interest",
      "                   rate of r per period over n periods.",
      "                   @pmt(60000,.01,360) is 617.17: a mortgage of 60000",
      "                   at 12% a year (1% a month) for 30 years."}},
    {"pv", OP_PV, FORM_THREE_ALT, false, nullptr, HELP_FINANCIAL,
     {" ",
      "     @pv(m,r,n)    The present value of n payments of m at a rate r.",
      "                   @pv(1000,.015,36) is 27660.68: what 1000 a month for",
      "                   3 years is worth today at 1.5% a month."}},
    {"fv", OP_FV, FORM_THREE_ALT, false, nullptr, HELP_FINANCIAL,
     {" ",
      "     @fv(m,r,n)    The future value of n payments of m at a rate r.",
      "                   @fv(100,.005,24) is 2543.20: saving 100 a month for",
      "                   2 years at 6% a year (0.5% a month)."}},

    // Time and date functions.
    {"now", OP_NOW, FORM_NONE, false, nullptr, HELP_DATE,
     {"     @now          The current time."}, VOLATILE},
    {"dts", OP_DTS, FORM_THREE, false, nullptr, HELP_DATE,
     {"     @dts(m,d,y)   The time of month m, day d, year y at midnight."}},
    {"tts", OP_TTS, FORM_THREE, false, nullptr, HELP_DATE,
     {"     @tts(h,m,s)   Seconds in h hours, m minutes and s seconds."}},
    {"date", OP_DATE, FORM_ONE, true, nullptr, HELP_DATE,
     {"     @date(t)      The date as text: \"Sun Sep 16 01:03:52 1973\"."}},
    {"year", OP_YEAR, FORM_ONE, false, nullptr, HELP_DATE,
     {"     @year(t)      The year (four digits)."}},
    {"month", OP_MONTH, FORM_ONE, false, nullptr, HELP_DATE,
     {"     @month(t)     The month, 1 to 12."}},
    {"day", OP_DAY, FORM_ONE, false, nullptr, HELP_DATE,
     {"     @day(t)       The day of the month, 1 to 31."}},
    {"hour", OP_HOUR, FORM_ONE, false, nullptr, HELP_DATE,
     {"     @hour(t)      The hour, 0 to 23."}},
    {"minute", OP_MINUTE, FORM_ONE, false, nullptr, HELP_DATE,
     {"     @minute(t)    The minute, 0 to 59."}},
    {"second", OP_SECOND, FORM_ONE, false, nullptr, HELP_DATE,
     {"     @second(t)    The second, 0 to 59."}},
};
// clang-format on

const int function_count = sizeof function_table / sizeof function_table[0];

namespace {

// Every function code, and every code of a range node a function builds, is below this.
constexpr int OP_LIMIT = 512;
// The OP_NUMITER code with the OP_RANGE bit set must stay under OP_LIMIT, because function_by_op
// keeps one slot per code in an array of OP_LIMIT entries and returns null for anything at or
// above it.
static_assert((OP_NUMITER | OP_RANGE) < OP_LIMIT, "function codes fit the index");

// The table word's length is known to equal length.
bool word_matches(const char *table_word, const char *word, int length) {
    // Words of fewer than three letters compare exactly, case included. So "ln" finds its row,
    // while "LN" matches nothing here and the lexer reads it as a column name.
    if (length < 3) return strncmp(table_word, word, static_cast<size_t>(length)) == 0;
    // Longer words compare byte by byte under the mask 0x5F, which ignores the 0x20 and 0x80 bits.
    // For example, 'S' (0x53) XOR 's' (0x73) is 0x20, which the mask clears, so "SUM" matches
    // "sum".
    for (int i = 0; i < length; i++)
        if (((table_word[i] ^ word[i]) & ~0xA0 & 0xFF) != 0) return false;
    return true;
}

// Words longer than this are looked for row by row.
constexpr int MAX_INDEXED_LENGTH = 15;

// A first letter with its 0x20 and 0x80 bits cleared, as word_matches compares it.
int folded(char c) {
    // Masking with 0x5F gives a value from 0 to 95, so two 64-bit words cover every result. For
    // example, 's' and 'S' both fold to 83.
    return static_cast<unsigned char>(c) & 0x5F;
}
// Bits 6 and up of the folded value pick the word, and the low six bits pick the bit within it.
// For 'S' (83), that is word 1, bit 19.
void mark_letter(uint64_t (&set)[2], char c) {
    set[folded(c) >> 6] |= uint64_t{1} << (folded(c) & 63);
}
// Reads the same bit that mark_letter sets, so a letter tests as marked exactly when some word's
// first letter folds to the same value.
bool letter_marked(const uint64_t (&set)[2], char c) {
    return (set[folded(c) >> 6] >> (folded(c) & 63)) & 1;
}

} // namespace

// Returns the first row in table order whose length and letters match, skipping FORM_LIST rows. So
// "max" always gives the OP_RMAX row, and the list code comes only through list_form_op.
const function_info *function_by_word(const char *word, int length) {
    // Every word of a line is looked up here (each column name among them), so the rows'
    // lengths are measured once, and for each length the first letters of its words are
    // marked (folded as word_matches folds them): most words are turned away by one bit.
    struct word_index {
        // Holds one strlen result per row, in table order, so the scan below compares lengths
        // without measuring the words again.
        int lengths[sizeof function_table / sizeof function_table[0]];
        // Indexed by word length from 0 to MAX_INDEXED_LENGTH. Each entry is a 128-bit set of
        // folded first letters.
        uint64_t first_letters[MAX_INDEXED_LENGTH + 1][2];
    };
    // The lambda runs once, at the first call, as a function-local static initializer. Later calls
    // reuse the pointer to the filled index.
    static const word_index *const index = [] {
        // Static storage and the empty braces start every set at zero, so a length that no row has
        // rejects every word.
        static word_index made = {};
        for (int i = 0; i < function_count; i++) {
            int n = static_cast<int>(strlen(function_table[i].word));
            made.lengths[i] = n;
            // Rows longer than MAX_INDEXED_LENGTH mark no letters. Lookups of those lengths skip
            // the filter and go straight to the scan.
            if (n <= MAX_INDEXED_LENGTH)
                mark_letter(made.first_letters[n], function_table[i].word[0]);
        }
        return &made;
    }();
    // Rejects empty or negative lengths before word[0] is read.
    if (length <= 0) return nullptr;
    // The filter can only reject. Folded equality of the first letter is needed both for the
    // folded match and for the exact match of short words. For example, "xyz" has length 3, and no
    // three-letter row starts with a letter folding to 'X', so the lookup ends here without the
    // scan. Marks left by FORM_LIST rows only let more words through to the scan, which still
    // refuses those rows.
    if (length <= MAX_INDEXED_LENGTH && !letter_marked(index->first_letters[length], word[0]))
        return nullptr;
    const int *lengths = index->lengths;
    for (int i = 0; i < function_count; i++) {
        const function_info &f = function_table[i];
        // The length test comes first and is cheap, so word_matches only runs on rows of the right
        // length. Excluding FORM_LIST keeps the list rows of "max" and "min" from being returned
        // by word.
        if (lengths[i] == length && f.form != FORM_LIST && word_matches(f.word, word, length))
            return &f;
    }
    return nullptr;
}

// Maps a node's operator code back to its row. The result is null for zero, negative or
// out-of-range codes and for codes that no row carries.
const function_info *function_by_op(int op) {
    // The evaluator asks for every math function it computes, so the rows are indexed by code
    // once.
    static const function_info *const *by_op = [] {
        // Zero-initialized, so every code with no row stays null.
        static const function_info *index[OP_LIMIT] = {};
        for (const function_info &f : function_table)
            if (f.op > 0 && f.op < OP_LIMIT) index[f.op] = &f;
        return index;
    }();
    // The range check comes before the array read, so any int, including codes of range nodes
    // above OP_LIMIT, can be passed.
    return op > 0 && op < OP_LIMIT ? by_op[op] : nullptr;
}

// Finds the list counterpart of a range code through the shared word. For example, OP_RMAX gives
// the row "max", and the scan finds the FORM_LIST row "max", returning OP_LMAX. OP_SUM has no
// FORM_LIST row named "sum", so it gives 0.
int list_form_op(int range_op) {
    const function_info *range = function_by_op(range_op);
    // A code with no row gives 0, the same answer as a range function without a list form.
    if (range == nullptr) return 0;
    for (const function_info &f : function_table)
        if (f.form == FORM_LIST && strcmp(f.word, range->word) == 0) return f.op;
    // 0 is never a function's code, so callers can test for it as "no list form".
    return 0;
}
