// The sheet an office file gives, placed into the cells as a CSV read places its fields; and
// the number formats, dates and losses both office formats share.
#include "io/office_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <strings.h>
#include <sys/stat.h>

#include "edit/cell_commands.h"
#include "edit/rowcol.h"
#include "io/numfmt.h"
#include "io/office_formulas.h"
#include "io/office_zip.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"
#include "model/progress.h"

// Shared state between loading and placing: load_office_file fills it and sets ready,
// place_office_sheet reads the loaded sheet, runs command lines through run, scales progress by
// file_bytes, and then clears the sheet again.
office_state office;

void reset_office() {
    office = office_state{};
}

// A name that itself ends with the suffix (compared without case) is a whole path with no sheet.
// Otherwise the colons are tried from right to left, and the first one with the suffix just before
// it splits the name: "book.xlsx:Sheet 2" with ".xlsx" gives path "book.xlsx" and sheet "Sheet 2".
// Without such a colon the result is false.
bool split_office_name(const char *name, const char *suffix, std::string &path,
                       std::string &sheet) {
    size_t n = strlen(name), k = strlen(suffix);
    if (n >= k && strcasecmp(name + n - k, suffix) == 0) {
        path = name;
        sheet.clear();
        return true;
    }
    // The last ":" that follows the suffix splits off the sheet's name.
    for (const char *colon = strrchr(name, ':'); colon != nullptr;
         colon = colon == name ? nullptr
                               : static_cast<const char *>(memrchr(name, ':', colon - name))) {
        // The colon's offset must be at least the suffix length, so that the suffix fits in front
        // of it.
        size_t at = static_cast<size_t>(colon - name);
        if (at >= k && strncasecmp(name + at - k, suffix, k) == 0) {
            path.assign(name, at);
            sheet = colon + 1;
            return true;
        }
    }
    return false;
}

namespace {

// The reference a name of the file stands for, for formulas that use it.
bool loaded_name(const char *name, std::string &reference) {
    // Names match without regard to case, and the first match wins.
    for (const office_name &n : office.loaded.names)
        if (strcasecmp(n.name.c_str(), name) == 0) {
            reference = n.reference;
            return true;
        }
    return false;
}

// A number into its cell as a CSV read places one: bare on an empty place.
void place_number(int row, int column, double value, long &locked) {
    if (place_bare_number(row, column, value)) return;
    cell *c = cell_at(row, column);
    if (c->flags & LOCKED) {
        locked++;
        return;
    }
    set_cell_error(c, NO_ERROR);
    assign_value(c, value);
}

// A locked cell is counted and keeps its contents; any other cell takes the text as a left-aligned
// label.
void place_text(int row, int column, const std::string &text, long &locked) {
    cell *c = cell_at(row, column);
    if (c->flags & LOCKED) {
        locked++;
        return;
    }
    assign_label(c, text.c_str(), alignment::left);
}

// A formula through the command language, as a data file gives it.
bool place_formula(int row, int column, const std::string &formula, bool text) {
    std::string line = std::string(text ? "leftstring " : "let ") + column_name(column) +
                       std::to_string(row) + " = " + formula;
    return office.run(line.c_str());
}

// Columns past MAX_COLS are ignored. A column is formatted only when the file gave a width or a
// kind, and any part it did not give falls back to the default. set_column_format runs only for a
// column beyond table_cols or one whose settings differ.
void place_columns(const office_sheet &s) {
    for (size_t c = 0; c < s.columns.size() && c < static_cast<size_t>(MAX_COLS); c++) {
        const office_column &col = s.columns[c];
        int column = static_cast<int>(c);
        if (col.width > 0 || col.kind >= 0) {
            int width = col.width > 0 ? col.width : DEFAULT_COLUMN_WIDTH;
            int precision = col.precision >= 0 ? col.precision : DEFAULT_COLUMN_PRECISION;
            int kind = col.kind >= 0 ? col.kind : DEFAULT_COLUMN_KIND;
            bool fresh = column >= table_cols;
            if (fresh || width != column_width[column] || precision != column_precision[column] ||
                kind != column_format_kind[column])
                set_column_format(column, column, width, precision, kind);
        }
        if (col.hidden) hide_column(column);
    }
    for (int r : s.hidden_rows)
        hide_row(r);
}

// Each name becomes a "define" command with the name in quotes, followed by its reference in this
// program's language.
void place_names(const office_sheet &s) {
    for (const office_name &n : s.names) {
        std::string line = "define \"" + n.name + "\" " + n.reference;
        office.run(line.c_str());
    }
}

} // namespace

// Columns and names are placed before any cell. Each cell then goes in as a formula, number or
// text, and may carry a cell format. The counts gathered on the way are reported at the end.
void place_office_sheet(FILE *, office_line_runner run) {
    office.run = run;
    office_sheet &s = office.loaded;
    long locked = 0, kept = 0;
    std::string kept_cells;
    place_columns(s);
    place_names(s);
    std::string formula;
    size_t total = s.cells.size();
    for (size_t i = 0; i < total; i++) {
        // The read's progress is the share of the file: the cells stand for it.
        if (progress_due())
            progress_report(
                static_cast<long long>(static_cast<double>(i) / static_cast<double>(total) *
                                       static_cast<double>(office.file_bytes)));
        const office_cell &c = s.cells[i];
        // Date cells arrive as office day counts and are turned into seconds, so a formula that is
        // not translated falls back to the same value a plain number cell would get.
        double value = c.date ? seconds_of_office(c.value, s.epoch) : c.value;
        if (c.what == office_cell::formula) {
            // A formula is kept only if both the translation and the command succeed. Names are
            // resolved through loaded_name during translation.
            bool placed = vela_formula_text(s.texts[c.text].c_str(), formula, loaded_name) &&
                          place_formula(c.row, c.column, formula, c.text_result);
            // The post-increment means that only the first five kept cells, with kept at 0 through
            // 4, are added to the list.
            if (!placed && kept++ < 5)
                kept_cells += std::string(kept_cells.empty() ? "" : " ") + column_name(c.column) +
                              std::to_string(c.row);
            // shown is one past an index into texts, and 0 means there is no shown text. The shown
            // text is preferred to the value.
            if (!placed && c.shown != 0)
                place_text(c.row, c.column, s.texts[c.shown - 1], locked);
            else if (!placed)
                place_number(c.row, c.column, value, locked);
        } else if (c.what == office_cell::number) {
            place_number(c.row, c.column, value, locked);
        } else {
            place_text(c.row, c.column, s.texts[c.text], locked);
        }
        // A negative picture means no format. Otherwise it indexes texts and is applied to the
        // one-cell range.
        if (c.picture >= 0) {
            cell *p = cell_at(c.row, c.column);
            format_range(p, p, s.texts[c.picture].c_str());
        }
    }
    // " ..." tells that more than the five listed cells were kept.
    if (kept > 0)
        show_message("%ld formula%s kept as values: %s%s", kept, kept == 1 ? "" : "s",
                     kept_cells.c_str(), kept > 5 ? " ..." : "");
    if (locked > 0)
        show_message("%ld locked cell%s kept %s contents", locked, locked == 1 ? "" : "s",
                     locked == 1 ? "its" : "their");
    if (s.wide_fields > 0)
        show_message("The table can't be any wider: %ld field%s left out", s.wide_fields,
                     s.wide_fields == 1 ? "" : "s");
    if (s.long_lines > 0)
        show_message("The table can't be any longer: %ld line%s left out", s.long_lines,
                     s.long_lines == 1 ? "" : "s");
    // Clearing the sheet and ready means a load is placed only once.
    office.loaded = office_sheet{};
    office.ready = false;
}

// Precision becomes a run of zero decimals: FIXED_FORMAT with 2 gives "0.00", SCIENTIFIC_FORMAT
// with 3 gives "0.000E+00", ENGINEERING_FORMAT with 0 gives "##0E+0". Other kinds give "", which
// office_losses counts as a lost column format.
std::string office_column_format(int kind, int precision) {
    std::string decimals =
        precision > 0 ? "." + std::string(static_cast<size_t>(precision), '0') : "";
    switch (kind) {
    case FIXED_FORMAT: return "0" + decimals;
    case SCIENTIFIC_FORMAT: return "0" + decimals + "E+00";
    case ENGINEERING_FORMAT: return "##0" + decimals + "E+0";
    case DATE_FORMAT: return "d mmm yy";
    default: return "";
    }
}

// The codes of office_column_format are read back. regex_match needs the whole code, so "0.00E+00"
// fails the fixed shape and matches the scientific one. The precision is the length of the zero
// run in group 2, for example "0.000" gives 3, and it is 0 when there is no decimal part.
bool column_format_of_office(const char *code, int *kind, int *precision) {
    static const std::regex fixed("0(\\.(0+))?"), scientific("0(\\.(0+))?E\\+00"),
        engineering("##0(\\.(0+))?E\\+0");
    std::cmatch m;
    const std::pair<const std::regex *, int> shapes[] = {{&fixed, FIXED_FORMAT},
                                                         {&scientific, SCIENTIFIC_FORMAT},
                                                         {&engineering, ENGINEERING_FORMAT}};
    for (const auto &[shape, k] : shapes)
        if (std::regex_match(code, m, *shape)) {
            *kind = k;
            *precision = static_cast<int>(m[2].length());
            return true;
        }
    if (strcmp(code, "d mmm yy") == 0 || strcasecmp(code, "D MMM YY") == 0) {
        *kind = DATE_FORMAT;
        *precision = DEFAULT_COLUMN_PRECISION;
        return true;
    }
    return false;
}

// Only digit placeholders, comma groups, a decimal part and a trailing "%" are accepted:
// "#,##0.00%" passes and "$0.00" does not. The regex alone would also match "", so the emptiness
// check and the need for a 0 or # reject that.
bool picture_is_office(const char *picture) {
    static const std::regex shape("[#0]*(,[#0]+)*(\\.[#0]*)?%?");
    return picture[0] != '\0' && std::regex_match(picture, shape) &&
           strpbrk(picture, "0#") != nullptr;
}

// Letters inside quotes, and any character after a backslash, are literal. A bracket group is
// skipped unless it begins with h, m or s. An unclosed "[" gives false. "[Red]0.00" is not a date,
// while "dd/mm" is one.
bool office_code_is_date(const char *code) {
    bool quoted = false;
    for (const char *p = code; *p != '\0'; p++) {
        if (*p == '"') quoted = !quoted;
        if (*p == '\\' && p[1] != '\0') {
            p++;
            continue;
        }
        if (*p == '[') {
            // A colour or a condition, not a part of the date; [h] and [mm] are elapsed time.
            const char *end = strchr(p, ']');
            if (end == nullptr) return false;
            if (strchr("hHmMsS", p[1]) != nullptr) return true;
            p = end;
            continue;
        }
        if (!quoted && strchr("dDmMyYhHsS", *p) != nullptr) return true;
    }
    return false;
}

// Seconds become days past epoch: 43200 seconds with epoch 100 gives 100.5.
double office_days(double seconds, double epoch) {
    return seconds / 86400.0 + epoch;
}

// The division by 86400 in office_days can leave a small error. A result within 1e-4 of a whole
// second is rounded, so days 100.5 with epoch 100 gives exactly 43200.
double seconds_of_office(double days, double epoch) {
    double seconds = (days - epoch) * 86400.0;
    // Whole seconds come back whole, whatever the division left behind.
    double whole = std::nearbyint(seconds);
    return std::fabs(seconds - whole) < 1e-4 ? whole : seconds;
}

// Over the used range, the count covers formulas with no office text, cell formats of another
// shape, locks, and labels kept beside a value, then every column whose format has no office code,
// and a macro directory. The result reads like "3 locks, 1 macro directory", and it is empty when
// nothing would be lost.
std::string office_losses() {
    long formulas = 0, pictures = 0, locks = 0, beside = 0;
    std::string formula;
    for_each_record(0, 0, max_used_row, max_used_col, [&](const cell *p) {
        if (p->expression != nullptr && !office_formula_text(p->expression, formula)) formulas++;
        if (cell_format(p) != nullptr && !picture_is_office(cell_format(p))) pictures++;
        if (p->flags & LOCKED) locks++;
        if (p->label != nullptr && (p->flags & HAS_VALUE)) beside++;
    });
    std::string lost;
    auto add = [&lost](long n, const char *what) {
        if (n > 0) lost += (lost.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(formulas, "formulas as values");
    add(pictures, "cell formats");
    add(locks, "locks");
    add(beside, "labels beside numbers");
    long columns = 0;
    for (int c = 0; c < table_cols; c++)
        columns += office_column_format(column_format_kind[c], column_precision[c]).empty();
    add(columns, "column formats");
    if (macro_dir != nullptr) add(1, "macro directory");
    return lost;
}

// Nothing lost means save without asking. On a "no", the message proposes the path with its last
// extension swapped for ".dat": "book.xlsx" gives "book.dat".
bool confirm_office_save(const char *path) {
    std::string lost = office_losses();
    if (lost.empty()) return true;
    std::string question =
        "\"" + std::string(path) + "\" can't keep " + lost + ". Save it anyway? (y,n)";
    if (ask_yes_no(question.c_str()) == reply::yes) return true;
    std::string data_name = path;
    size_t dot = data_name.rfind('.');
    if (dot != std::string::npos) data_name.erase(dot);
    show_message("Not saved: put \"%s.dat\" keeps everything", data_name.c_str());
    return false;
}

// The zip is discarded whether or not the loader succeeds. On failure, anything left in
// office.loaded is dropped and the loader's error is shown.
bool load_office_file(const char *path, const char *sheet, office_zip_loader load) {
    std::string error;
    zip_t *z = open_office_zip(path, error);
    bool loaded = z != nullptr && load(z, path, sheet, error);
    if (z != nullptr) zip_discard(z);
    if (!loaded) {
        office.loaded = office_sheet{};
        show_message("Can't read \"%s\": %s", path, error.c_str());
        return false;
    }
    struct stat st;
    // When stat fails, the size is 0, and progress then reports 0 throughout the placing.
    office.file_bytes = stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    office.ready = true;
    return true;
}
