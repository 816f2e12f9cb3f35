// .ods files. No library writes them, so the writer streams the sheet's XML into a file of its
// own and packs it with libzip as the format asks (the mimetype first and stored). Reading opens
// the zip with libzip and streams styles.xml and content.xml through expat into an office_sheet,
// as the .xlsx reader does, so that a refused file leaves the sheet as it was.
#include "io/ods.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include "io/numfmt.h"
#include "io/office_formulas.h"
#include "io/office_sheet.h"
#include "io/office_zip.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "model/progress.h"

namespace {

// Column widths as LibreOffice reads the character widths of a workbook: seven points a
// character, with the margin a workbook's column width leaves beside its characters.
const double points_per_character = 7, character_margin = 0.7109375;

// Cells made by repeating a cell or a row: past this the file is refused rather than filling
// memory (a single cell repeated over a million rows and columns).
const size_t most_repeated_cells = 16000000;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
long long days_of_civil(long long y, unsigned m, unsigned d) {
    // Counts years from March, so that a leap day falls last in its year. For example, 1970-01-01
    // gives y=1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Undoes days_of_civil. For example, z=0 becomes 719468, which gives era 4, doe 135080, yoe 369,
// doy 306 and mp 10. That yields day 1, month 1 and year 369+1600+1 = 1970.
void civil_of_days(long long z, long long &y, unsigned &m, unsigned &d) {
    z += 719468;
    // Subtracting 146096 before dividing makes the division round down for negative days, so dates
    // before year 0 land in the right era.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

// Accepts an optional '$', one or more letters, an optional '$', then one or more digits that end
// the text. "A1" and "$AB$12" pass; "A", "SUM", "A1B" and an empty text fail.
bool is_cell_reference(const std::string &t) {
    size_t i = 0;
    if (i < t.size() && t[i] == '$') i++;
    size_t letters = i;
    while (i < t.size() && isalpha(static_cast<unsigned char>(t[i])))
        i++;
    if (i == letters) return false;
    if (i < t.size() && t[i] == '$') i++;
    size_t digits = i;
    while (i < t.size() && isdigit(static_cast<unsigned char>(t[i])))
        i++;
    return i > digits && i == t.size();
}

// One end of a reference inside brackets ("$Sheet1.$A$1", ".A1") as its cell, when it is of
// the sheet named.
bool reference_end(const std::string &part, const std::string &sheet, std::string &out) {
    // A leading '$' may stand before the sheet name. A quoted name is read up to its closing
    // quote, with doubled quotes kept as one. An unquoted name runs up to the first dot. For
    // example, "$Sheet1.$A$1" read for sheet "Sheet1" gives "$A$1".
    size_t i = part.size() > 0 && part[0] == '$' ? 1 : 0;
    std::string owner;
    if (i < part.size() && part[i] == '\'') {
        for (i++;; i++) {
            if (i >= part.size()) return false;
            if (part[i] == '\'') {
                if (i + 1 < part.size() && part[i + 1] == '\'') {
                    owner += '\'';
                    i++;
                    continue;
                }
                i++;
                break;
            }
            owner += part[i];
        }
    } else {
        size_t dot = part.find('.', i);
        if (dot == std::string::npos) return false;
        owner = part.substr(i, dot - i);
        i = dot;
    }
    // After the sheet name there must be the dot that starts the cell part. A quoted name not
    // followed by a dot is refused.
    if (i >= part.size() || part[i] != '.') return false;
    // An empty owner, as in ".A1", means the sheet being read. Any other sheet's name makes the
    // whole formula fail.
    if (!owner.empty() && owner != sheet) return false;
    out = part.substr(i + 1);
    return is_cell_reference(out);
}

} // namespace

// Only formulas in the "of:" language are translated, and the result carries no leading '='. For
// example, "of:=SUM([.A1:.B2];3)" gives "SUM(A1:B2,3)". The result is false for an unterminated
// string or bracket, a reference with more than two ends, or a reference to another sheet; out may
// then hold part of a translation.
bool a1_of_openformula(const char *formula, const std::string &sheet, std::string &out) {
    if (strncmp(formula, "of:", 3) != 0) return false;
    const char *p = formula + 3;
    if (*p == '=') p++;
    out.clear();
    while (*p != '\0') {
        if (*p == '"') {
            const char *start = p++;
            for (;; p++) {
                if (*p == '\0') return false;
                // A doubled quote is one quote inside the string. The pair is stepped over so that
                // its second quote does not close the string.
                if (*p == '"' && p[1] == '"') {
                    p++;
                    continue;
                }
                if (*p == '"') break;
            }
            // Copies the string as written, its quotes and doubled quotes included, up to and
            // including the closing quote.
            out.append(start, static_cast<size_t>(++p - start));
        } else if (*p == '[') {
            // The parts of the reference, split at a ':' outside a quoted sheet name.
            std::vector<std::string> parts(1);
            bool quoted = false;
            for (p++;; p++) {
                if (*p == '\0') return false;
                // Toggles on each quote, so that a ':' or ']' inside a quoted sheet name stays
                // part of the name.
                if (*p == '\'') quoted = !quoted;
                if (!quoted && *p == ']') break;
                if (!quoted && *p == ':')
                    parts.emplace_back();
                else
                    parts.back() += *p;
            }
            p++;
            // A reference such as [.A1:.B2:.C3] has no A1 form, so the formula is refused.
            if (parts.size() > 2) return false;
            for (size_t k = 0; k < parts.size(); k++) {
                std::string cell;
                if (!reference_end(parts[k], sheet, cell)) return false;
                out += (k > 0 ? ":" : "") + cell;
            }
        } else if (*p == ';') {
            out += ',';
            p++;
        } else {
            out += *p++;
        }
    }
    return true;
}

// Turns an A1 formula into the office form. Cell words and ranges go in brackets, and argument
// commas become semicolons. For example, "SUM(A1:B2,3)" gives "of:=SUM([.A1:.B2];3)". Names and
// function names pass unchanged.
std::string openformula_of_a1(const std::string &formula) {
    std::string out = "of:=";
    size_t i = 0, n = formula.size();
    // A word runs over letters, digits, '_', '$' and '.', so a name with dots stays one word.
    auto word_at = [&formula, n](size_t at) {
        size_t end = at;
        while (end < n && (isalnum(static_cast<unsigned char>(formula[end])) ||
                           formula[end] == '_' || formula[end] == '$' || formula[end] == '.'))
            end++;
        return formula.substr(at, end - at);
    };
    while (i < n) {
        char ch = formula[i];
        if (ch == '"') {
            size_t start = i++;
            // Stops at a quote that is not followed by another. A doubled quote is stepped over as
            // a pair, so a string's own quotes stay inside it.
            while (i < n && !(formula[i] == '"' && (i + 1 >= n || formula[i + 1] != '"')))
                i += formula[i] == '"' ? 2 : 1;
            // Takes in the closing quote. The min keeps an unterminated string from running past
            // the end.
            i = std::min(n, i + 1);
            out.append(formula, start, i - start);
        } else if (isdigit(static_cast<unsigned char>(ch)) || ch == '.') {
            size_t start = i;
            while (i < n && (isdigit(static_cast<unsigned char>(formula[i])) || formula[i] == '.'))
                i++;
            // The 'E' belongs to the number only when digits follow it, with an optional sign
            // between. Otherwise "1E" leaves the 'E' to be read as a word.
            if (i < n && (formula[i] == 'E' || formula[i] == 'e')) {
                size_t e = i + 1;
                if (e < n && (formula[e] == '+' || formula[e] == '-')) e++;
                if (e < n && isdigit(static_cast<unsigned char>(formula[e]))) {
                    i = e;
                    while (i < n && isdigit(static_cast<unsigned char>(formula[i])))
                        i++;
                }
            }
            out.append(formula, start, i - start);
        } else if (isalpha(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$') {
            std::string word = word_at(i);
            i += word.size();
            // A word directly followed by '(' is a function name and is never taken as a cell,
            // even one that reads like "LOG10".
            if (i < n && formula[i] == '(') {
                out += word;
            } else if (is_cell_reference(word)) {
                // A range is two cell words joined by ':'. If the second word is no cell, only the
                // first is bracketed, and the ':' is copied as an operator on the next turn.
                std::string second =
                    i + 1 < n && formula[i] == ':' ? word_at(i + 1) : std::string();
                if (is_cell_reference(second)) {
                    out += "[." + word + ":." + second + "]";
                    i += 1 + second.size();
                } else {
                    out += "[." + word + "]";
                }
            } else {
                out += word;
            }
        } else {
            // Operators, spaces and parentheses are copied as they stand; only the argument
            // separator changes.
            out += ch == ',' ? ';' : ch;
            i++;
        }
    }
    return out;
}

namespace {

// ---- Reading.

// The number formats and cell styles of a document, from styles.xml and then content.xml.
struct style_book {
    // Filled as each data style closes, so a later style of the same name replaces an earlier one.
    std::map<std::string, std::string> codes; // data style name: its office number format code
    struct cell_style {
        std::string data, parent;
    };
    // Table-cell styles by name, each with its data style and parent. Those of content.xml come
    // after those of styles.xml and replace them on a shared name.
    std::map<std::string, cell_style> cells;
    std::map<std::string, int> widths; // column style: its width in characters

    // Walks up the parent chain until a style names a data style, for at most 8 steps. The result
    // is empty for an unknown style, a chain that is too deep, or a data style with no code. The
    // pointer refers into codes and is valid while that entry is unchanged.
    const char *code_of_cell_style(const std::string &name) const {
        std::string at = name;
        for (int depth = 0; depth < 8; depth++) {
            auto it = cells.find(at);
            if (it == cells.end()) return "";
            if (!it->second.data.empty()) {
                auto code = codes.find(it->second.data);
                return code != codes.end() ? code->second.c_str() : "";
            }
            at = it->second.parent;
        }
        return "";
    }
};

// The data style being read: what its parts say, for the code made of them at its end.
struct data_style {
    // family is the local element name that opened the style; percentage-style sets percent at
    // once.
    std::string name, family; // number-style, percentage-style, date-style, ...
    bool scientific = false, engineering = false, grouping = false, percent = false;
    // Defaults for a data style that has no number part.
    int integers = 1, decimals = 0, fixed_decimals = 0, exponent_digits = 2;
};

// All dates share one code and all times another. Currency, boolean and text styles give an empty
// code, which no picture takes. For example, grouping with 1 integer digit and 2 fixed decimals
// gives "#,##0.00". Engineering with 3 decimals and 2 exponent digits gives "##0.000E+00". A
// percentage with 1 digit and no decimals gives "0%".
std::string code_of_data_style(const data_style &d) {
    if (d.family == "date-style") return "d mmm yy";
    if (d.family == "time-style") return "h:mm:ss";
    if (d.family != "number-style" && d.family != "percentage-style") return "";
    std::string integers =
        d.engineering    ? "##0"
        : d.grouping     ? "#,##" + std::string(static_cast<size_t>(std::max(1, d.integers)), '0')
        : d.integers > 0 ? std::string(static_cast<size_t>(d.integers), '0')
                         : "#";
    std::string code = integers;
    if (d.decimals > 0)
        code += "." + std::string(static_cast<size_t>(d.fixed_decimals), '0') +
                std::string(static_cast<size_t>(d.decimals - d.fixed_decimals), '#');
    if (d.scientific)
        code += "E+" + std::string(static_cast<size_t>(std::max(1, d.exponent_digits)), '0');
    if (d.percent) code += "%";
    return code;
}

// A present but unreadable attribute reads as 0. Values are clamped to 0..30, so no picture grows
// from a huge count.
int number_attribute(const char **atts, const char *name, int otherwise) {
    const char *v = attribute(atts, name);
    return v != nullptr ? std::clamp(atoi(v), 0, 30) : otherwise;
}

// A length ("0.889in", "2.258cm") in characters of a column; 0 when it reads as no length.
int characters_of_length(const char *text) {
    char *end;
    double v = strtod(text, &end);
    static const std::pair<const char *, double> units[] = {{"in", 1},  {"cm", 2.54}, {"mm", 25.4},
                                                            {"pt", 72}, {"pc", 6},    {"px", 96}};
    // The unit must be the whole rest of the text. The number must be read, finite, and between 0
    // and 1000 exclusive; anything else falls through to 0.
    for (const auto &[unit, per_inch] : units)
        if (strcmp(end, unit) == 0 && end != text && std::isfinite(v) && v > 0 && v < 1000)
            return std::max(1, static_cast<int>(std::lround(
                                   v / per_inch * 72 / points_per_character - character_margin)));
    return 0;
}

// The handlers of styles, shared by styles.xml and content.xml's automatic styles.
struct styles_state {
    // Shared with the book that both members fill. The styles_state only writes into it.
    style_book *book;
    // The data style being built, reset at each data style's start and stored at its end.
    data_style data;
    bool in_data = false;
    // The name and family of the style element that is open, so its table-column-properties child
    // knows which column style it sizes.
    std::string style_name, style_family;
};

bool is_data_style(const char *name) {
    static const char *const families[] = {"number-style", "percentage-style", "date-style",
                                           "time-style",   "currency-style",   "boolean-style",
                                           "text-style"};
    for (const char *f : families)
        if (strcmp(name, f) == 0) return true;
    return false;
}

// Works on local element names. A number or scientific-number element counts only inside a data
// style. Its decimal-places, when the attribute is absent, read as 0.
void styles_start(styles_state &s, const char *name, const char **atts) {
    if (is_data_style(name)) {
        const char *n = attribute(atts, "name");
        s.data = data_style{};
        s.data.name = n != nullptr ? n : "";
        s.data.family = name;
        s.data.percent = strcmp(name, "percentage-style") == 0;
        s.in_data = true;
    } else if (s.in_data && strcmp(name, "number") == 0) {
        s.data.decimals = number_attribute(atts, "decimal-places", 0);
        // The minimum decimals default to the decimal places and are capped by them.
        s.data.fixed_decimals = std::min(
            s.data.decimals, number_attribute(atts, "min-decimal-places", s.data.decimals));
        // A plain number with no min-integer-digits gets 0, which the code writes as "#". A
        // scientific one gets 1.
        s.data.integers = number_attribute(atts, "min-integer-digits", 0);
        const char *g = attribute(atts, "grouping");
        s.data.grouping = g != nullptr && strcmp(g, "true") == 0;
    } else if (s.in_data && strcmp(name, "scientific-number") == 0) {
        s.data.scientific = true;
        s.data.decimals = s.data.fixed_decimals = number_attribute(atts, "decimal-places", 0);
        s.data.integers = number_attribute(atts, "min-integer-digits", 1);
        s.data.exponent_digits = number_attribute(atts, "min-exponent-digits", 2);
        // An exponent interval of 3 marks engineering; any other interval counts as plain
        // scientific.
        s.data.engineering = number_attribute(atts, "exponent-interval", 1) == 3;
    } else if (strcmp(name, "style") == 0) {
        const char *n = attribute(atts, "name"), *family = attribute(atts, "family");
        s.style_name = n != nullptr ? n : "";
        s.style_family = family != nullptr ? family : "";
        // Only cell styles enter the book. Other families keep just their name and family, for the
        // column properties read below.
        if (s.style_family == "table-cell") {
            const char *data = attribute(atts, "data-style-name");
            const char *parent = attribute(atts, "parent-style-name");
            s.book->cells[s.style_name] = {data != nullptr ? data : "",
                                           parent != nullptr ? parent : ""};
        }
    } else if (strcmp(name, "table-column-properties") == 0 && s.style_family == "table-column") {
        const char *width = attribute(atts, "column-width");
        int characters = width != nullptr ? characters_of_length(width) : 0;
        if (characters > 0) s.book->widths[s.style_name] = characters;
    }
}

// The code is made when the data style closes, so that all its parts have been seen.
void styles_end(styles_state &s, const char *name) {
    if (s.in_data && is_data_style(name)) {
        s.book->codes[s.data.name] = code_of_data_style(s.data);
        s.in_data = false;
    } else if (strcmp(name, "style") == 0) {
        // Cleared so that properties after the style's end belong to no style.
        s.style_name.clear();
        s.style_family.clear();
    }
}

// Carries the shared xml_context with the style state, for the styles.xml pass.
struct styles_reader : xml_context {
    styles_state styles;
};
// Expat callbacks for styles.xml. They pass the element's local name to the handlers shared with
// content.xml.
void XMLCALL styles_member_start(void *data, const char *element, const char **atts) {
    styles_start(static_cast<styles_reader *>(data)->styles, local_name(element), atts);
}
void XMLCALL styles_member_end(void *data, const char *element) {
    styles_end(static_cast<styles_reader *>(data)->styles, local_name(element));
}

// The value of an attribute of this exact name, or null: the office and calcext namespaces
// both have a value-type.
const char *qualified(const char **atts, const char *name) {
    for (; atts[0] != nullptr; atts += 2)
        if (strcmp(atts[0], name) == 0) return atts[1];
    return nullptr;
}

// "2023-11-14" or "2023-11-14T22:13:20.5" in seconds since 1970; false when it is neither.
bool seconds_of_iso(const char *text, double *seconds) {
    int year_sign = 1;
    const char *p = text;
    if (*p == '-') year_sign = -1, p++;
    char *end;
    long long year = strtoll(p, &end, 10);
    // A year is capped at a million so that days times 86400 stays within a double's exact range
    // of whole seconds.
    if (end == p || *end != '-' || year > 1000000) return false;
    p = end + 1;
    unsigned long month = strtoul(p, &end, 10);
    if (end == p || *end != '-' || month < 1 || month > 12) return false;
    p = end + 1;
    unsigned long day = strtoul(p, &end, 10);
    if (end == p || day < 1 || day > 31) return false;
    double s = static_cast<double>(days_of_civil(year_sign * year, static_cast<unsigned>(month),
                                                 static_cast<unsigned>(day))) *
               86400.0;
    if (*end == 'T') {
        p = end + 1;
        unsigned long h = strtoul(p, &end, 10);
        // Hour 24, minute 59 and second 60 are the highest accepted, leaving room for an
        // end-of-day time and a leap second.
        if (end == p || *end != ':' || h > 24) return false;
        p = end + 1;
        unsigned long m = strtoul(p, &end, 10);
        if (end == p || *end != ':' || m > 59) return false;
        p = end + 1;
        unsigned long whole = strtoul(p, &end, 10);
        if (end == p || whole > 60) return false;
        double fraction = 0;
        // strtod reads from the '.' itself, so ".5" gives 0.5.
        if (*end == '.') {
            p = end;
            fraction = strtod(p, &end);
        }
        s += static_cast<double>(h * 3600 + m * 60 + whole) + fraction;
    }
    // A time zone says nothing of the day the cell shows.
    if (*end != '\0' && *end != 'Z' && *end != '+' && *end != '-') return false;
    *seconds = s;
    return true;
}

// "PT12H30M15S" in days; false when it is no duration.
bool days_of_duration(const char *text, double *days) {
    const char *p = text;
    bool negative = *p == '-';
    if (negative) p++;
    if (*p++ != 'P') return false;
    double seconds = 0;
    bool in_time = false;
    while (*p != '\0') {
        if (*p == 'T') {
            in_time = true;
            p++;
            continue;
        }
        char *end;
        double v = strtod(p, &end);
        if (end == p) return false;
        switch (*end) {
        case 'D': seconds += v * 86400; break;
        case 'H': seconds += v * 3600; break;
        // An 'M' before the 'T' is months, whose length varies, so it is refused. Years and weeks
        // fall to the default and are refused as well.
        case 'M':
            if (!in_time) return false;
            seconds += v * 60;
            break;
        case 'S': seconds += v; break;
        default: return false;
        }
        p = end + 1;
    }
    *days = (negative ? -seconds : seconds) / 86400;
    return true;
}

// Holds everything content.xml's callbacks share: the sheet being filled, the style book, where
// the reader stands in the chosen table, and the cell being read.
struct content_reader : xml_context {
    office_sheet *sheet;
    style_book *book;
    styles_state styles;
    // wanted is the sheet asked for, empty for the first one; chosen is the name of the table
    // actually read.
    std::string wanted, chosen;
    // found stays true after the first chosen table, so a later table of the same name is skipped.
    // any_table tells "no sheet" from "no sheet of that name".
    bool found = false, in_chosen = false, any_table = false;
    std::vector<std::string> column_styles; // each column's default cell style
    std::vector<std::string> column_codes;  // its number format, when a column format takes it
    // The column the next table-column element describes; columns repeat from here.
    int next_column = 0;
    // row is 0-based and grows by each row's repeat count when the row ends.
    long long row = 0, row_repeat = 1;
    bool row_hidden = false;
    // The column of the next cell in the row, moved on by each cell's repeat count, empty cells
    // included.
    long long column = 0;
    // The row's cells as read, copied into the sheet once for each repeat of the row.
    std::vector<office_cell> row_cells;
    std::vector<office_name> names; // their addresses as the document writes them
    size_t repeated_cells = 0;      // made by repeating a cell or a row, beyond the first
    // The cell being read.
    bool in_cell = false;
    // annotation_depth above 0 means the text is a comment's and is dropped. paragraphs counts the
    // cell's outer paragraphs, so that lines can be joined by '\n'.
    int annotation_depth = 0, paragraphs = 0, paragraph_depth = 0;
    long long cell_repeat = 1;
    std::string style, value_type, calc_type, value, date_value, time_value, boolean_value,
        string_value, formula, text;
    bool has_string_value = false;

    // Grows the sheet's column list to reach c. c must be non-negative; callers pass only columns
    // below MAX_COLS.
    office_column &column_at(long long c) {
        if (sheet->columns.size() <= static_cast<size_t>(c))
            sheet->columns.resize(static_cast<size_t>(c) + 1);
        return sheet->columns[static_cast<size_t>(c)];
    }
    // An empty code for a column with no format from its default style, including columns past the
    // list.
    const std::string &column_code(long long c) const {
        static const std::string none;
        return static_cast<size_t>(c) < column_codes.size() ? column_codes[static_cast<size_t>(c)]
                                                            : none;
    }
    const std::string &column_style(long long c) const {
        static const std::string none;
        return static_cast<size_t>(c) < column_styles.size() ? column_styles[static_cast<size_t>(c)]
                                                             : none;
    }
    // The column is clamped so that a cell repeated far past the last column still names a real
    // one. The row is the reader's 0-based count.
    std::string where(long long c) const {
        return std::string(column_name(static_cast<int>(std::min<long long>(c, MAX_COLS - 1)))) +
               std::to_string(row);
    }
};

// A missing, zero, negative or unreadable count gives 1. The cap at 2^40 keeps sums of repeats
// from overflowing.
long long repeat_of(const char **atts, const char *name) {
    const char *v = attribute(atts, name);
    if (v == nullptr) return 1;
    long long n = atoll(v);
    return std::clamp<long long>(n, 1, 1LL << 40);
}

// Records each column's default cell style and its format code for the cells that have no style of
// their own. Widths, hidden state and formats other than the usual go into sheet->columns.
void start_table_column(content_reader *s, const char **atts) {
    long long repeat = repeat_of(atts, "number-columns-repeated");
    const char *style = attribute(atts, "style-name");
    const char *cells = attribute(atts, "default-cell-style-name");
    const char *visibility = attribute(atts, "visibility");
    bool hidden = visibility != nullptr && strcmp(visibility, "visible") != 0;
    int width = 0;
    if (style != nullptr) {
        auto it = s->book->widths.find(style);
        if (it != s->book->widths.end()) width = it->second;
    }
    int kind = -1, precision = -1;
    if (cells != nullptr)
        column_format_of_office(s->book->code_of_cell_style(cells), &kind, &precision);
    // The columns that run on past the last the table holds are the rest of the sheet, in the
    // document's usual width and style, not a choice of the columns'.
    bool rest = s->next_column + repeat > MAX_COLS;
    if (rest) cells = nullptr;
    // A column with nothing to set gets no entry in sheet->columns, though its default cell style
    // is still kept.
    bool plain = rest || ((width == 0 || width == DEFAULT_COLUMN_WIDTH) && kind < 0 && !hidden);
    // Stops at MAX_COLS, so a huge repeat costs no more than the sheet's columns.
    for (long long k = 0; k < repeat && s->next_column < MAX_COLS; k++, s->next_column++) {
        if (cells != nullptr) {
            if (s->column_styles.size() <= static_cast<size_t>(s->next_column))
                s->column_styles.resize(static_cast<size_t>(s->next_column) + 1);
            s->column_styles[static_cast<size_t>(s->next_column)] = cells;
            // A code is kept only when it gives a column format. end_cell compares a cell's code
            // with it to decide whether the cell needs a picture of its own.
            if (kind >= 0) {
                if (s->column_codes.size() <= static_cast<size_t>(s->next_column))
                    s->column_codes.resize(static_cast<size_t>(s->next_column) + 1);
                s->column_codes[static_cast<size_t>(s->next_column)] =
                    s->book->code_of_cell_style(cells);
            }
        }
        if (plain) continue;
        office_column &col = s->column_at(s->next_column);
        if (width > 0 && width != DEFAULT_COLUMN_WIDTH) col.width = width;
        col.hidden = hidden;
        col.kind = kind;
        col.precision = precision;
    }
}

// A cell with no style-name takes its column's default style. All the cell fields are reset here,
// since one reader is reused for every cell.
void start_cell(content_reader *s, const char **atts) {
    s->in_cell = true;
    s->cell_repeat = repeat_of(atts, "number-columns-repeated");
    const char *style = attribute(atts, "style-name");
    s->style = style != nullptr ? style : s->column_style(s->column);
    auto text_of = [atts](const char *name) {
        const char *v = qualified(atts, name);
        return std::string(v != nullptr ? v : "");
    };
    s->value_type = text_of("office:value-type");
    s->calc_type = text_of("calcext:value-type");
    s->value = text_of("office:value");
    s->date_value = text_of("office:date-value");
    s->time_value = text_of("office:time-value");
    s->boolean_value = text_of("office:boolean-value");
    // Kept apart from the value, so that an empty string-value still wins over the paragraph text.
    s->has_string_value = qualified(atts, "office:string-value") != nullptr;
    s->string_value = text_of("office:string-value");
    s->formula = text_of("table:formula");
    s->text.clear();
    s->paragraphs = 0;
}

// Turns the cell just closed into office_cell values in row_cells: one per repeated column, with
// type, text, formula and picture. Empty cells only move the column on.
void end_cell(content_reader *s) {
    s->in_cell = false;
    office_sheet &sheet = *s->sheet;
    long long at = s->column;
    // Moves on before the empty-cell return, so that the following cells keep their columns. The
    // clamp keeps repeated runs from overflowing.
    s->column = std::min<long long>(s->column + s->cell_repeat, 1LL << 41);
    bool has_formula = !s->formula.empty();
    // A cell with no type, no formula and no paragraph is empty, and adds nothing.
    if (s->value_type.empty() && !has_formula && s->paragraphs == 0) return;
    if (progress_due()) progress_report(XML_GetCurrentByteIndex(s->parser));
    office_cell c{0, 0, office_cell::number, false, false, 0, 0, 0, -1};
    const std::string &t = s->value_type;
    bool is_text = false, dated = false;
    std::string text;
    if (t == "float" || t == "percentage" || t == "currency") {
        const char *start = s->value.c_str();
        char *end;
        c.value = strtod(start, &end);
        // The whole text must be a number; trailing characters stop the load.
        if (end == start || *end != '\0') {
            s->stop("cell " + s->where(at) + " holds \"" + s->value.substr(0, 20) +
                    "\", which is no number");
            return;
        }
    } else if (t == "date") {
        if (!seconds_of_iso(s->date_value.c_str(), &c.value)) {
            s->stop("cell " + s->where(at) + " holds \"" + s->date_value.substr(0, 30) +
                    "\", which is no date");
            return;
        }
        dated = true;
    } else if (t == "time") {
        if (!days_of_duration(s->time_value.c_str(), &c.value)) {
            s->stop("cell " + s->where(at) + " holds \"" + s->time_value.substr(0, 30) +
                    "\", which is no time");
            return;
        }
        c.date = true;
    } else if (t == "boolean") {
        // A boolean is 1 for "true", and 0 for any other text.
        c.value = s->boolean_value == "true";
    } else {
        // Text, or a cell of no type whose paragraphs are text all the same.
        is_text = true;
        text = s->has_string_value ? s->string_value : s->text;
        c.text_result = s->calc_type != "error";
    }
    if (has_formula) {
        c.what = office_cell::formula;
        // The shown text is stored one above the index that add_text returns.
        if (is_text) c.shown = sheet.add_text(text) + 1;
        // A formula of another language, or of another sheet, keeps its office text: the
        // translation then fails on it, and the cell keeps its value.
        std::string a1;
        c.text =
            sheet.add_text(a1_of_openformula(s->formula.c_str(), s->chosen, a1) ? a1 : s->formula);
    } else {
        c.what = is_text ? office_cell::label : office_cell::number;
        c.text_result = false;
        if (is_text) c.text = sheet.add_text(text);
    }
    // A cell's number format is a picture of its own when it differs from its column's format:
    // LibreOffice gives formulas styles of their own that show just the same, and makes the
    // picture of a column's only cell the column's style, which no column format takes.
    const char *code = s->book->code_of_cell_style(s->style);
    // A cell's code that equals its column's code is no picture of its own. An empty code against
    // a column with no code also matches.
    bool own_style = strcmp(code, s->column_code(at).c_str()) != 0;
    // A date cell gives its column the date format when the column has no kind yet, and keeps no
    // picture of its own.
    if (!is_text && (dated || c.date || office_code_is_date(code))) {
        if (at < MAX_COLS) {
            office_column &col = s->column_at(at);
            if (col.kind < 0) col.kind = DATE_FORMAT;
        }
    } else if (own_style && picture_is_office(code)) {
        c.picture = static_cast<int32_t>(sheet.add_text(code));
    }
    // Copies the cell across its repeat. Copies at or past MAX_COLS are only counted in
    // wide_fields.
    for (long long k = 0; k < s->cell_repeat; k++) {
        long long column = at + k;
        if (column >= MAX_COLS) {
            sheet.wide_fields += s->cell_repeat - k;
            break;
        }
        c.column = static_cast<int>(column);
        s->row_cells.push_back(c);
        // Only copies after the first count towards the limit, and the count runs over the whole
        // table.
        if (k > 0 && ++s->repeated_cells > most_repeated_cells) {
            s->stop("it repeats its cells past " + std::to_string(most_repeated_cells));
            return;
        }
    }
}

// Copies the row's cells into the sheet once per repeat. It records hidden rows, counts rows past
// MAX_ROWS that hold cells, and moves row on by the repeat.
void end_row(content_reader *s) {
    office_sheet &sheet = *s->sheet;
    // The empty rows a document ends with, a million of them, are passed over at once.
    bool nothing = s->row_cells.empty() && !s->row_hidden;
    for (long long k = 0; !nothing && k < s->row_repeat; k++) {
        long long r = s->row + k;
        // Rows past the last are counted only when they hold cells; a hidden empty run past the
        // end adds nothing.
        if (r >= MAX_ROWS) {
            if (!s->row_cells.empty()) sheet.long_lines += s->row_repeat - k;
            break;
        }
        // Each repeat of a hidden row is recorded, even one with no cells.
        if (s->row_hidden) sheet.hidden_rows.push_back(static_cast<int>(r));
        if (s->row_cells.empty()) continue;
        // For example, a row of 4 cells repeated 3 times adds 4 for each of the 2 copies after the
        // first, which is 8.
        if (k > 0 && (s->repeated_cells += s->row_cells.size()) > most_repeated_cells) {
            s->stop("it repeats its cells past " + std::to_string(most_repeated_cells));
            return;
        }
        for (office_cell c : s->row_cells) {
            c.row = static_cast<int>(r);
            sheet.cells.push_back(c);
        }
    }
    // The clamp stops repeated empty rows from overflowing the count.
    s->row = std::min<long long>(s->row + s->row_repeat, 1LL << 40);
    s->row_cells.clear();
}

// A named range's address ("$Sheet1.$A$1:.$B$3") as a reference of the sheet read.
bool name_reference(const char *address, const std::string &sheet, std::string &out) {
    std::string a1;
    if (!a1_of_openformula(("of:=[" + std::string(address) + "]").c_str(), sheet, a1)) return false;
    out.clear();
    size_t colon = a1.find(':');
    std::string corners[2] = {a1.substr(0, colon),
                              colon == std::string::npos ? "" : a1.substr(colon + 1)};
    for (int i = 0; i < 2 && !corners[i].empty(); i++) {
        const std::string &t = corners[i];
        size_t p = 0;
        // A corner is never empty here, so its first character exists. At the end of the letters,
        // t[p] may be the terminating '\0', which is no '$'.
        bool column_fixed = t[p] == '$';
        if (column_fixed) p++;
        long column = 0;
        for (; p < t.size() && isalpha(static_cast<unsigned char>(t[p])); p++)
            if ((column = column * 26 + (toupper(t[p]) - 'A' + 1)) > MAX_COLS) return false;
        bool row_fixed = t[p] == '$';
        if (row_fixed) p++;
        long row = atol(t.c_str() + p);
        // atol reads the digits left after the letters and '$'. A row of 0 or past MAX_ROWS
        // refuses the name.
        if (row < 1 || row > MAX_ROWS) return false;
        if (i == 1) out += ':';
        out += std::string(column_fixed ? "$" : "") + column_name(static_cast<int>(column - 1)) +
               (row_fixed ? "$" : "") + std::to_string(row - 1);
    }
    return true;
}

// Element names arrive with their prefix, so the table test also checks "table:" to tell the table
// element from others of the same local name.
void XMLCALL content_start(void *data, const char *element, const char **atts) {
    auto *s = static_cast<content_reader *>(data);
    const char *name = local_name(element);
    if (strcmp(name, "table") == 0 && strncmp(element, "table:", 6) == 0) {
        const char *n = attribute(atts, "name");
        std::string table = n != nullptr ? n : "";
        s->any_table = true;
        // The first table matching the wanted name is read, or the first table when none is
        // wanted. Every later table is passed over.
        s->in_chosen = !s->found && (s->wanted.empty() || s->wanted == table);
        if (s->in_chosen) {
            s->found = true;
            s->chosen = table;
        }
        return;
    }
    // Inside a cell, only paragraph markup counts. Spaces, tabs and line breaks are rebuilt, and
    // everything within an annotation is skipped.
    if (s->in_cell) {
        if (strcmp(name, "annotation") == 0) s->annotation_depth++;
        if (s->annotation_depth > 0) return;
        if (strcmp(name, "p") == 0 || strcmp(name, "h") == 0) {
            // Only an outermost paragraph counts. From the second one on, a '\n' goes before it.
            if (s->paragraph_depth++ == 0 && s->paragraphs++ > 0) s->text += '\n';
        } else if (strcmp(name, "s") == 0) {
            const char *count = attribute(atts, "c");
            // A space count is clamped to 1..10000, so one element cannot fill memory.
            long n = count != nullptr ? std::clamp(atol(count), 1L, 10000L) : 1;
            s->text.append(static_cast<size_t>(n), ' ');
        } else if (strcmp(name, "tab") == 0) {
            s->text += '\t';
        } else if (strcmp(name, "line-break") == 0) {
            s->text += '\n';
        }
        return;
    }
    // Named ranges are kept wherever they appear. They are checked against the chosen sheet only
    // after the whole content is read.
    if (strcmp(name, "named-range") == 0) {
        const char *n = attribute(atts, "name"), *address = attribute(atts, "cell-range-address");
        if (n != nullptr && address != nullptr) s->names.push_back({n, address});
        return;
    }
    // Outside the chosen table, elements go to the style handlers, which read content.xml's
    // automatic styles before the body.
    if (!s->in_chosen) {
        styles_start(s->styles, name, atts);
        return;
    }
    if (strcmp(name, "table-column") == 0) {
        start_table_column(s, atts);
    } else if (strcmp(name, "table-row") == 0) {
        s->row_repeat = repeat_of(atts, "number-rows-repeated");
        const char *visibility = attribute(atts, "visibility");
        s->row_hidden = visibility != nullptr && strcmp(visibility, "visible") != 0;
        // Every row starts at column 0. Its cells move column on as they end.
        s->column = 0;
    } else if (strcmp(name, "table-cell") == 0 || strcmp(name, "covered-table-cell") == 0) {
        start_cell(s, atts);
    }
}

// Inside a cell only annotation, paragraph and cell ends matter. A paragraph end inside an
// annotation leaves paragraph_depth alone.
void XMLCALL content_end(void *data, const char *element) {
    auto *s = static_cast<content_reader *>(data);
    const char *name = local_name(element);
    if (s->in_cell) {
        if (strcmp(name, "annotation") == 0) {
            s->annotation_depth--;
        } else if (s->annotation_depth == 0 && (strcmp(name, "p") == 0 || strcmp(name, "h") == 0)) {
            s->paragraph_depth--;
        } else if (strcmp(name, "table-cell") == 0 || strcmp(name, "covered-table-cell") == 0) {
            end_cell(s);
        }
        return;
    }
    if (strcmp(name, "table") == 0 && strncmp(element, "table:", 6) == 0) {
        // Leaving the chosen table makes later elements go to the style handlers, while found
        // keeps other tables from being read.
        s->in_chosen = false;
    } else if (!s->in_chosen) {
        styles_end(s->styles, name);
    } else if (strcmp(name, "table-row") == 0) {
        end_row(s);
    }
}

// Expat may split one text into several calls, so each piece is appended. Text counts only inside
// a paragraph and outside annotations.
void XMLCALL content_text(void *data, const char *text, int n) {
    auto *s = static_cast<content_reader *>(data);
    if (s->in_cell && s->annotation_depth == 0 && s->paragraph_depth > 0)
        s->text.append(text, static_cast<size_t>(n));
}

// Reads styles.xml when present, then content.xml, into office.loaded, reset first. Any error is
// returned through error. Names are translated only after the read, when the chosen sheet's name
// is known, and names of other sheets are dropped.
bool load_ods_zip(zip_t *z, const char *path, const std::string &wanted, std::string &error) {
    style_book book;
    styles_reader styles;
    styles.styles.book = &book;
    if (has_member(z, "styles.xml") &&
        !parse_member(z, "styles.xml", {styles_member_start, styles_member_end, nullptr}, styles)) {
        error = styles.error;
        return false;
    }
    office_sheet &sheet = office.loaded;
    sheet = office_sheet{};
    content_reader content;
    content.sheet = &sheet;
    content.book = &book;
    content.styles.book = &book;
    content.wanted = wanted;
    zip_stat_t st;
    // Progress runs over content.xml's uncompressed size; end_cell reports the parser's byte
    // index.
    progress_begin(zip_stat(z, "content.xml", 0, &st) == 0 ? static_cast<long long>(st.size) : 0,
                   "Reading \"%s\"", path);
    bool read = parse_member(z, "content.xml", {content_start, content_end, content_text}, content);
    progress_end();
    if (!read) {
        error = content.error;
        return false;
    }
    // Tells an empty document, or a bare first-sheet request, apart from a sheet name that no
    // table has.
    if (!content.found) {
        error = wanted.empty() || !content.any_table ? "it holds no sheet"
                                                     : "it has no sheet \"" + wanted + "\"";
        return false;
    }
    for (const office_name &n : content.names) {
        std::string reference;
        if (name_reference(n.reference.c_str(), content.chosen, reference))
            sheet.names.push_back({n.name, reference});
    }
    // The sheet name is set only on success, for the writer to use again.
    office.sheet_name = content.chosen;
    return true;
}

} // namespace

// Hands the zip reading to load_office_file with sheet as the wanted name; a null name or an empty
// one is the caller's to choose.
bool load_ods(const char *path, const char *sheet) {
    return load_office_file(path, sheet, load_ods_zip);
}

namespace {

// ---- Writing.

const char *const namespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
    "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.3\"";

// Tab, CR and LF are written as character references, because XML turns those characters into
// spaces in attribute values. The other control characters are dropped.
void put_escaped(FILE *out, const char *text) {
    for (const char *p = text; *p != '\0'; p++) {
        switch (*p) {
        case '&': fputs("&amp;", out); break;
        case '<': fputs("&lt;", out); break;
        case '>': fputs("&gt;", out); break;
        case '"': fputs("&quot;", out); break;
        case '\t': fputs("&#9;", out); break;
        case '\r': fputs("&#13;", out); break;
        case '\n': fputs("&#10;", out); break;
        default:
            // XML has no way to write the other control characters.
            if (static_cast<unsigned char>(*p) >= 0x20) fputc(*p, out);
        }
    }
}

// A label as paragraphs, its runs of spaces, tabs and line ends marked as the format asks (it
// folds the blanks of its text).
void put_paragraphs(FILE *out, const char *label) {
    // For example, "a   b" becomes "a<text:s text:c=\"2\"/>b" after one plain space, and "  x"
    // becomes "<text:s text:c=\"2\"/>x". Each '\n' starts a new paragraph.
    fputs("<text:p>", out);
    for (const char *p = label; *p != '\0'; p++) {
        if (*p == '\n') {
            fputs("</text:p><text:p>", out);
        } else if (*p == '\t') {
            fputs("<text:tab/>", out);
        } else if (*p == ' ') {
            size_t n = strspn(p, " ");
            // The first space of a run after a character is written plainly. A run at a
            // paragraph's start is marked in full.
            bool first_kept = p != label && p[-1] != '\n';
            if (first_kept) fputc(' ', out);
            size_t marked = n - (first_kept ? 1 : 0);
            if (marked == 1) fputs("<text:s/>", out);
            if (marked > 1) fprintf(out, "<text:s text:c=\"%zu\"/>", marked);
            // Steps to the run's last space; the loop's own step then passes it.
            p += n - 1;
        } else if (static_cast<unsigned char>(*p) >= 0x20 || *p == '\r') {
            char one[2] = {*p, '\0'};
            put_escaped(out, one);
        }
    }
    fputs("</text:p>", out);
}

// to_chars writes the shortest text that reads back as the same double, which fits in 32 bytes.
// "0" is only a fallback.
std::string number_text(double v) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : "0";
}

// Seconds since 1970 as the format's date and time, exactly: the fraction of a second is the
// exact remainder, written in full.
std::string iso_of_seconds(double seconds) {
    // Divides seconds into days, rounding down for times before 1970. For example, -1 gives day -1
    // and 86399 seconds, which is 1969-12-31T23:59:59.
    double whole = std::floor(seconds);
    long long s = static_cast<long long>(whole);
    long long days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    long long in_day = s - days * 86400;
    long long year;
    unsigned month, day;
    civil_of_days(days, year, month, day);
    char text[96];
    snprintf(text, sizeof text, "%s%04lld-%02u-%02uT%02lld:%02lld:%02lld", year < 0 ? "-" : "",
             year < 0 ? -year : year, month, day, in_day / 3600, in_day / 60 % 60, in_day % 60);
    std::string out = text;
    double fraction = seconds - whole;
    if (fraction > 0) {
        // The fraction prints as "0.xxx". Dropping the '0' and the trailing zeros leaves ".5" for
        // one half.
        snprintf(text, sizeof text, "%.24f", fraction);
        std::string digits = text + 1; // ".xxx"
        while (digits.back() == '0')
            digits.pop_back();
        out += digits;
    }
    return out;
}

// The data styles and cell styles of the number formats the sheet uses, made once per code,
// and the column styles of its widths.
struct ods_styles {
    // Codes numbered in order of first use. widths maps a column width to its number in the same
    // way.
    std::map<std::string, int> codes;
    std::map<int, int> widths;

    // The cell style's name for a code, or empty for none.
    std::string cell_style(const std::string &code) {
        if (code.empty()) return "";
        // emplace keeps the number a code already has, so a repeat returns the same name. For
        // example, "0.00" gives ce0 twice and the next new code gives ce1.
        auto it = codes.emplace(code, static_cast<int>(codes.size())).first;
        return "ce" + std::to_string(it->second);
    }
    std::string column_style(int width) {
        auto it = widths.emplace(width, static_cast<int>(widths.size())).first;
        return "co" + std::to_string(it->second);
    }
};

// A number format code of the forms this program writes, as a data style.
void put_data_style(FILE *out, const std::string &code, const std::string &name) {
    // Every date code becomes the one day-month-year style, which the reader turns back into "d
    // mmm yy".
    if (office_code_is_date(code.c_str())) {
        fprintf(out,
                "<number:date-style style:name=\"%s\"><number:day/><number:text> </number:text>"
                "<number:month number:textual=\"true\"/><number:text> </number:text>"
                "<number:year/></number:date-style>",
                name.c_str());
        return;
    }
    bool percent = !code.empty() && code.back() == '%';
    size_t e = code.find('E');
    // The mantissa ends at the '%' or the 'E', whichever comes first.
    std::string mantissa = code.substr(0, std::min(code.find('%'), e));
    size_t dot = mantissa.find('.');
    std::string integers = mantissa.substr(0, dot);
    std::string decimals = dot == std::string::npos ? "" : mantissa.substr(dot + 1);
    // Each '0' is a digit always shown; the '#' and ',' marks add none.
    long zeros = std::count(integers.begin(), integers.end(), '0');
    long fixed = std::count(decimals.begin(), decimals.end(), '0');
    const char *family = percent ? "percentage-style" : "number-style";
    fprintf(out, "<number:%s style:name=\"%s\">", family, name.c_str());
    if (e != std::string::npos) {
        bool engineering = integers == "##0";
        fprintf(out,
                "<number:scientific-number number:decimal-places=\"%zu\" "
                "number:min-decimal-places=\"%zu\" number:min-integer-digits=\"1\" "
                "number:min-exponent-digits=\"%zu\"%s/>",
                decimals.size(), decimals.size(), code.size() - e - 2,
                engineering ? " number:exponent-interval=\"3\"" : "");
    } else {
        fprintf(out,
                "<number:number number:decimal-places=\"%zu\" number:min-decimal-places=\"%ld\" "
                "number:min-integer-digits=\"%ld\"%s/>",
                decimals.size(), fixed, zeros,
                integers.find(',') != std::string::npos ? " number:grouping=\"true\"" : "");
    }
    if (percent) fputs("<number:text>%</number:text>", out);
    fprintf(out, "</number:%s>", family);
}

// Writes the column styles and, for each code, a data style "N<n>" with its cell style "ce<n>".
// The numbers match the names that put_table already used.
void put_styles(FILE *out, const ods_styles &styles) {
    fputs("<office:automatic-styles>", out);
    for (const auto &[width, n] : styles.widths)
        fprintf(out,
                "<style:style style:name=\"co%d\" style:family=\"table-column\">"
                "<style:table-column-properties style:column-width=\"%.4fin\"/></style:style>",
                n, (width + character_margin) * points_per_character / 72);
    for (const auto &[code, n] : styles.codes) {
        put_data_style(out, code, "N" + std::to_string(n));
        fprintf(out,
                "<style:style style:name=\"ce%d\" style:family=\"table-cell\" "
                "style:parent-style-name=\"Default\" style:data-style-name=\"N%d\"/>",
                n, n);
    }
    fputs("</office:automatic-styles>", out);
}

// The sheet's name as a reference writes it: quoted, its quotes doubled.
std::string quoted_sheet(const char *name) {
    std::string out = "$'";
    for (const char *p = name; *p != '\0'; p++)
        out += *p == '\'' ? "''" : std::string(1, *p);
    return out + "'";
}

// Writes every name as an absolute reference to this sheet, with rows counted from 1. The
// base-cell address is the first corner. No element is written when there are no names.
void put_names(FILE *out, const char *sheet_name) {
    if (name_list == nullptr) return;
    std::string sheet = quoted_sheet(sheet_name);
    fputs("<table:named-expressions>", out);
    for (const named_range *n = name_list; n != nullptr; n = n->next) {
        std::string from = sheet + ".$" + column_name(n->from.target->column()) + "$" +
                           std::to_string(n->from.target->row() + 1);
        std::string address = from;
        if (n->is_range)
            address += ":.$" + std::string(column_name(n->to.target->column())) + "$" +
                       std::to_string(n->to.target->row() + 1);
        fputs("<table:named-range table:name=\"", out);
        put_escaped(out, n->name);
        fputs("\" table:base-cell-address=\"", out);
        put_escaped(out, from.c_str());
        fputs("\" table:cell-range-address=\"", out);
        put_escaped(out, address.c_str());
        fputs("\"/>", out);
    }
    fputs("</table:named-expressions>", out);
}

// Writes a cell's element: its own picture's style, then a translated formula with its cached
// result, or else its value or label. The formula string is a buffer reused from cell to cell.
void put_cell(FILE *out, ods_styles &styles, const cell *p, int c, std::string &formula) {
    const char *picture = cell_format(p);
    bool own = picture != nullptr && picture_is_office(picture);
    // A number too far from now for a calendar date stays a number.
    bool dated = column_format_kind[c] == DATE_FORMAT && !own && std::fabs(p->value) < 1e13;
    fputs("<table:table-cell", out);
    if (own) fprintf(out, " table:style-name=\"%s\"", styles.cell_style(picture).c_str());
    bool translated = p->expression != nullptr && office_formula_text(p->expression, formula);
    if (translated) {
        fputs(" table:formula=\"", out);
        put_escaped(out, openformula_of_a1(formula).c_str());
        fputc('"', out);
        if (p->flags & STRING_FORMULA) {
            const char *label = p->label != nullptr ? p->label : "";
            fputs(" office:value-type=\"string\" office:string-value=\"", out);
            put_escaped(out, label);
            fputs("\">", out);
            put_paragraphs(out, label);
            fputs("</table:table-cell>", out);
        } else {
            // A numeric formula with an error is written with the value 0.
            fprintf(out, " office:value-type=\"float\" office:value=\"%s\"/>",
                    number_text(p->error_kind == NO_ERROR ? p->value : 0).c_str());
        }
        return;
    }
    // A value with an error and no label becomes an empty cell.
    if ((p->flags & HAS_VALUE) && p->error_kind == NO_ERROR) {
        if (dated)
            fprintf(out, " office:value-type=\"date\" office:date-value=\"%s\"/>",
                    iso_of_seconds(p->value).c_str());
        else
            fprintf(out, " office:value-type=\"float\" office:value=\"%s\"/>",
                    number_text(p->value).c_str());
    } else if (p->label != nullptr) {
        fputs(" office:value-type=\"string\">", out);
        put_paragraphs(out, p->label);
        fputs("</table:table-cell>", out);
    } else {
        fputs("/>", out);
    }
}

// A count of 0 writes nothing, 1 writes one element, and more writes a single repeated one.
void put_empty(FILE *out, const char *element, const char *repeat, long n) {
    if (n == 1) fprintf(out, "<table:%s/>", element);
    if (n > 1) fprintf(out, "<table:%s table:%s=\"%ld\"/>", element, repeat, n);
}

// The table's columns and rows, into the body.
void put_table(FILE *out, ods_styles &styles, const char *sheet_name, int first_row, int first_col,
               int last_row, int last_col) {
    fputs("<table:table table:name=\"", out);
    put_escaped(out, sheet_name);
    fputs("\">", out);
    // Every column up to the last that differs from the usual, as a data file keeps them.
    int columns = last_col + 1;
    // Columns that differ from the usual are written even past the range, so that their widths and
    // formats survive.
    for (int c = 0; c < table_cols; c++)
        if (column_width[c] != DEFAULT_COLUMN_WIDTH ||
            column_precision[c] != DEFAULT_COLUMN_PRECISION ||
            column_format_kind[c] != DEFAULT_COLUMN_KIND)
            columns = std::max(columns, c + 1);
    for (int c = 0; c < columns; c++) {
        bool inside = c >= first_col && c <= last_col;
        bool known = c < table_cols;
        // Every column names a width style, the usual width included, so each column element has
        // one.
        fprintf(out, "<table:table-column table:style-name=\"%s\"",
                styles.column_style(known ? column_width[c] : DEFAULT_COLUMN_WIDTH).c_str());
        // Hidden state is written only inside the range.
        if (inside && known && column_hidden[c]) fputs(" table:visibility=\"collapse\"", out);
        std::string code =
            known ? office_column_format(column_format_kind[c], column_precision[c]) : "";
        fprintf(out, " table:default-cell-style-name=\"%s\"/>",
                code.empty() ? "Default" : styles.cell_style(code).c_str());
    }
    // The table always holds at least one column element.
    if (columns == 0) fputs("<table:table-column/>", out);
    // Starting at first_row puts the rows above the range into the first repeated empty row.
    long empty_rows = first_row;
    cell scratch;
    std::string formula;
    for (int r = first_row; r <= last_row; r++) {
        if (progress_due()) progress_report(r - first_row);
        bool hidden = r < table_rows && row_hidden[r];
        bool any = false;
        // Stops at the first cell; a row with none is only counted, unless it is hidden.
        for (int c = first_col; c <= last_col && !any; c++)
            any = cell_view(r, c, scratch) != nullptr;
        if (!any && !hidden) {
            empty_rows++;
            continue;
        }
        // Runs of empty rows become a single repeated row holding one empty cell, written when the
        // next kept row comes.
        if (empty_rows > 0)
            fprintf(out,
                    "<table:table-row table:number-rows-repeated=\"%ld\"><table:table-cell/>"
                    "</table:table-row>",
                    empty_rows);
        empty_rows = 0;
        fputs(hidden ? "<table:table-row table:visibility=\"collapse\">" : "<table:table-row>",
              out);
        // Starting at first_col places the first cell behind the columns left of the range.
        long gap = first_col;
        for (int c = first_col; c <= last_col; c++) {
            const cell *p = cell_view(r, c, scratch);
            if (p == nullptr) {
                gap++;
                continue;
            }
            put_empty(out, "table-cell", "number-columns-repeated", gap);
            gap = 0;
            put_cell(out, styles, p, c, formula);
        }
        // A hidden row with no cells still holds one empty cell, so the row element is not empty.
        if (!any) fputs("<table:table-cell/>", out);
        fputs("</table:table-row>", out);
    }
    // An empty range still gives the table one row.
    if (last_row < first_row) fputs("<table:table-row><table:table-cell/></table:table-row>", out);
    fputs("</table:table>", out);
}

// Written first and stored uncompressed, and given again as the root media type in the manifest.
const char *const mimetype = "application/vnd.oasis.opendocument.spreadsheet";

// Lists the root and the three XML members that write_package adds. The mimetype member itself is
// not listed.
std::string manifest_xml() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
                       "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                       "manifest:version=\"1.3\">"
                       "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
                       "manifest:media-type=\"") +
           mimetype +
           "\"/><manifest:file-entry manifest:full-path=\"content.xml\" "
           "manifest:media-type=\"text/xml\"/>"
           "<manifest:file-entry manifest:full-path=\"styles.xml\" "
           "manifest:media-type=\"text/xml\"/>"
           "<manifest:file-entry manifest:full-path=\"meta.xml\" "
           "manifest:media-type=\"text/xml\"/></manifest:manifest>";
}

// Defines the "Default" cell style, which columns with no format and every ce style name.
std::string styles_xml() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles ") +
           namespaces +
           "><office:styles><style:style style:name=\"Default\" style:family=\"table-cell\"/>"
           "</office:styles></office:document-styles>";
}

std::string meta_xml() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta ") +
           namespaces +
           "><office:meta><meta:generator>vela</meta:generator></office:meta>"
           "</office:document-meta>";
}

// The content member: its styles are known only once the table is written, and come first, so
// the table goes to a file of its own before both are joined.
bool write_content(const std::string &path, const std::string &body_path, int first_row,
                   int first_col, int last_row, int last_col) {
    FILE *body = fopen(body_path.c_str(), "w+b");
    if (body == nullptr) return false;
    ods_styles styles;
    const char *sheet_name = office.sheet_name.empty() ? "Sheet1" : office.sheet_name.c_str();
    put_table(body, styles, sheet_name, first_row, first_col, last_row, last_col);
    put_names(body, sheet_name);
    // The content member is opened only after the body is complete.
    bool written = fflush(body) == 0 && !ferror(body);
    FILE *out = written ? fopen(path.c_str(), "wb") : nullptr;
    if (out != nullptr) {
        fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content %s>",
                namespaces);
        put_styles(out, styles);
        fputs("<office:body><office:spreadsheet>", out);
        // The body was opened "w+b", so after rewinding it reads back what was written.
        rewind(body);
        char buffer[1 << 16];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, body)) > 0)
            fwrite(buffer, 1, n, out);
        written = !ferror(body);
        fputs("</office:spreadsheet></office:body></office:document-content>", out);
        // fclose's result counts, since buffered writes can fail there.
        written = fclose(out) == 0 && written;
    } else {
        written = false;
    }
    // The body is closed on every path once opened; write_ods removes its file.
    fclose(body);
    return written;
}

// The package: the mimetype first and stored, so that a reader knows the file by its first
// bytes, then the members.
bool write_package(const std::string &path, const std::string &content_path) {
    // Builds the zip at path, replacing any file there. The mimetype is added first and stored,
    // then content.xml from its file, then the three members held in memory.
    int code = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (z == nullptr) return false;
    const std::string manifest = manifest_xml(), styles = styles_xml(), meta = meta_xml();
    const std::pair<const char *, const std::string *> members[] = {
        {"META-INF/manifest.xml", &manifest}, {"styles.xml", &styles}, {"meta.xml", &meta}};
    bool ok = true;
    // With freep 0, libzip does not own the text. The buffers here and below must stay alive until
    // zip_close, and the local strings do.
    zip_source_t *type = zip_source_buffer(z, mimetype, strlen(mimetype), 0);
    zip_int64_t at = type != nullptr ? zip_file_add(z, "mimetype", type, 0) : -1;
    if (at < 0) {
        // On a successful add, libzip owns the source; a source is freed here only when adding it
        // failed.
        zip_source_free(type);
        ok = false;
    } else {
        ok = zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0) == 0;
    }
    // The file is read when zip_close writes the archive, so content_path must still exist then.
    zip_source_t *content = ok ? zip_source_file(z, content_path.c_str(), 0, -1) : nullptr;
    if (content != nullptr && zip_file_add(z, "content.xml", content, 0) < 0) {
        zip_source_free(content);
        ok = false;
    }
    ok = ok && content != nullptr;
    for (const auto &[name, text] : members) {
        zip_source_t *s = ok ? zip_source_buffer(z, text->data(), text->size(), 0) : nullptr;
        if (s != nullptr && zip_file_add(z, name, s, 0) < 0) {
            zip_source_free(s);
            s = nullptr;
        }
        ok = ok && s != nullptr;
    }
    // zip_discard drops the archive unwritten, so no partial package is left at path.
    if (!ok) {
        zip_discard(z);
        return false;
    }
    return zip_close(z) == 0;
}

} // namespace

// Clamps the range to the cells in use, writes content.xml and then the package into temporary
// files, copies the package into out, and removes all three temporary files. On any failure it
// shows the errno from the writing and marks out as failed.
void write_ods(FILE *out, int first_row, int first_col, int last_row, int last_col) {
    if (first_row < 0) first_row = 0;
    if (first_col < 0) first_col = 0;
    last_row = std::min(last_row, max_used_row);
    last_col = std::min(last_col, max_used_col);
    std::string package = temporary_workbook_name(), content = temporary_workbook_name(),
                body = temporary_workbook_name();
    bool written = !package.empty() && !content.empty() && !body.empty() &&
                   write_content(content, body, first_row, first_col, last_row, last_col) &&
                   write_package(package, content);
    // errno is taken right after the writing, before copying and unlinking can change it.
    int error = errno;
    if (written) copy_file_into(package.c_str(), out);
    // The temporary files are removed whether or not the writing succeeded.
    for (const std::string &name : {package, content, body})
        if (!name.empty()) unlink(name.c_str());
    if (!written) {
        show_message("Can't write the workbook: %s", strerror(error));
        mark_output_failed(out);
    }
}
