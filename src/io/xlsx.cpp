// .xlsx files. Writing goes through libxlsxwriter in its constant-memory mode, row by row, into
// a file of its own that is then copied to the output the save opened. Reading opens the zip
// with libzip and streams each member through expat into an office_sheet, refusing DTDs,
// members that expand past a limit and indexes that point nowhere, before any cell is touched.
#include "io/xlsx.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include "io/files.h"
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

// ---- Writing.

// The formats of one workbook, made once per code.
struct format_cache {
    // The workbook owns every format it adds, so the map only remembers which code each one was
    // made for.
    lxw_workbook *book;
    std::map<std::string, lxw_format *> made;
    lxw_format *get(const std::string &code) {
        // An empty code means no number format, and null makes libxlsxwriter use its default.
        if (code.empty()) return nullptr;
        auto it = made.find(code);
        if (it != made.end()) return it->second;
        lxw_format *f = workbook_add_format(book);
        format_set_num_format(f, code.c_str());
        made[code] = f;
        return f;
    }
};

// The columns of the rectangle, and, as a data file keeps them, the formats of the columns
// outside it; hidden columns outside it stay out.
void write_columns(lxw_worksheet *sheet, format_cache &formats, int first_col, int last_col) {
    // Every column of the table is visited. A column outside the rectangle is written only when
    // its width, precision or kind differs from the defaults.
    for (int c = 0; c < table_cols; c++) {
        bool inside = c >= first_col && c <= last_col;
        if (!inside && column_width[c] == DEFAULT_COLUMN_WIDTH &&
            column_precision[c] == DEFAULT_COLUMN_PRECISION &&
            column_format_kind[c] == DEFAULT_COLUMN_KIND)
            continue;
        // Only columns inside the rectangle carry their hidden mark. A kind with no office code
        // gets an empty code, and so a null format.
        lxw_row_col_options hidden = {static_cast<uint8_t>(inside && column_hidden[c] ? 1 : 0), 0,
                                      0};
        lxw_format *f =
            formats.get(office_column_format(column_format_kind[c], column_precision[c]));
        worksheet_set_column_opt(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 column_width[c], f, &hidden);
    }
}

void write_names(lxw_workbook *book, const char *sheet_name) {
    // lxw_quote_sheetname returns an allocated copy, freed after the loop, that quotes a name the
    // office would otherwise misread.
    char *quoted = lxw_quote_sheetname(sheet_name);
    for (const named_range *n = name_list; n != nullptr; n = n->next) {
        // This program counts rows from 0 and the office counts from 1, hence row() + 1. For
        // example, a name on row 0, column 0 becomes "=Sheet1!$A$1".
        std::string formula = std::string("=") + quoted + "!$" +
                              column_name(n->from.target->column()) + "$" +
                              std::to_string(n->from.target->row() + 1);
        if (n->is_range)
            formula += std::string(":$") + column_name(n->to.target->column()) + "$" +
                       std::to_string(n->to.target->row() + 1);
        // A name the office cannot take ("A1", one that reads as a cell) is left out.
        workbook_define_name(book, n->name, formula.c_str());
    }
    free(quoted);
}

void write_cell(lxw_worksheet *sheet, format_cache &formats, const cell *p, int r, int c,
                std::string &formula) {
    lxw_row_t row = static_cast<lxw_row_t>(r);
    lxw_col_t col = static_cast<lxw_col_t>(c);
    // The cell's own picture wins when it has an office counterpart; otherwise the column's format
    // is used.
    const char *picture = cell_format(p);
    lxw_format *f =
        picture != nullptr && picture_is_office(picture)
            ? formats.get(picture)
            : formats.get(office_column_format(column_format_kind[c], column_precision[c]));
    // Conversion to serial days happens only when the column's date kind also governs the cell's
    // display. A cell whose own office picture took over keeps its value in seconds.
    bool dated =
        column_format_kind[c] == DATE_FORMAT && (picture == nullptr || !picture_is_office(picture));
    // A formula the office can't express falls through and is written as its value or label. The
    // formula buffer is reused from cell to cell.
    if (p->expression != nullptr && office_formula_text(p->expression, formula)) {
        formula.insert(0, "=");
        // The stored result written with the formula is the label for a text formula, and
        // otherwise the value, or 0 when the cell holds an error.
        if (p->flags & STRING_FORMULA)
            worksheet_write_formula_str(sheet, row, col, formula.c_str(), f,
                                        p->label != nullptr ? p->label : "");
        else
            worksheet_write_formula_num(sheet, row, col, formula.c_str(), f,
                                        p->error_kind == NO_ERROR ? p->value : 0);
        return;
    }
    if ((p->flags & HAS_VALUE) && p->error_kind == NO_ERROR) {
        // Values are seconds since 1970, and 25569 is the serial day of 1970-01-01 in the 1900
        // calendar the workbook is written in.
        worksheet_write_number(sheet, row, col, dated ? office_days(p->value, 25569) : p->value, f);
    } else if (p->label != nullptr) {
        worksheet_write_string(sheet, row, col, p->label, f);
    }
}

} // namespace

void write_xlsx(FILE *out, int first_row, int first_col, int last_row, int last_col) {
    if (first_row < 0) first_row = 0;
    if (first_col < 0) first_col = 0;
    // The rectangle is trimmed to the used area, so an open-ended range writes no empty rows or
    // columns.
    last_row = std::min(last_row, max_used_row);
    last_col = std::min(last_col, max_used_col);
    std::string temp = temporary_workbook_name();
    if (temp.empty()) {
        show_message("Can't write the workbook: %s", strerror(errno));
        mark_output_failed(out);
        return;
    }
    // Rows are streamed through a temporary file only for a big sheet: the library leaves that
    // file open when a sheet writes no row, and a small sheet is cheap to hold whole.
    long long area = (static_cast<long long>(last_row) - first_row + 1) *
                     (static_cast<long long>(last_col) - first_col + 1);
    lxw_workbook_options options = {static_cast<uint8_t>(area > 65536 ? LXW_TRUE : LXW_FALSE),
                                    nullptr, LXW_TRUE};
    lxw_workbook *book = workbook_new_opt(temp.c_str(), &options);
    // A name left from the sheet read last that the office refuses falls back to "Sheet1".
    const char *sheet_name = office.sheet_name.empty() ? "Sheet1" : office.sheet_name.c_str();
    if (book != nullptr && workbook_validate_sheet_name(book, sheet_name) != LXW_NO_ERROR)
        sheet_name = "Sheet1";
    lxw_worksheet *sheet = book != nullptr ? workbook_add_worksheet(book, sheet_name) : nullptr;
    if (sheet == nullptr) {
        // workbook_close frees a workbook whose sheet could not be added, and the empty temporary
        // file is removed.
        if (book != nullptr) workbook_close(book);
        unlink(temp.c_str());
        show_message("Can't write the workbook");
        mark_output_failed(out);
        return;
    }
    format_cache formats{book, {}};
    // Columns and names go in before any row is written. In constant-memory mode rows are written
    // in order and can't be revisited.
    write_columns(sheet, formats, first_col, last_col);
    write_names(book, workbook_get_worksheet_by_name(book, sheet_name) != nullptr ? sheet_name
                                                                                  : "Sheet1");
    lxw_row_col_options hidden = {1, 0, 0};
    std::string formula;
    cell scratch;
    for (int r = first_row; r <= last_row; r++) {
        if (progress_due()) progress_report(r - first_row);
        // Hidden marks exist only for rows inside the table, so later rows of the rectangle are
        // never hidden.
        if (r < table_rows && row_hidden[r])
            worksheet_set_row_opt(sheet, static_cast<lxw_row_t>(r), LXW_DEF_ROW_HEIGHT, nullptr,
                                  &hidden);
        for (int c = first_col; c <= last_col; c++) {
            // cell_view may fill scratch and return it, so scratch must outlive p's use within
            // this iteration.
            const cell *p = cell_view(r, c, scratch);
            if (p != nullptr) write_cell(sheet, formats, p, r, c, formula);
        }
    }
    // workbook_close is what writes the temporary file. Only a success is copied to out, and the
    // temporary file is removed on both paths.
    lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        unlink(temp.c_str());
        show_message("Can't write the workbook: %s", lxw_strerror(closed));
        mark_output_failed(out);
        return;
    }
    copy_file_into(temp.c_str(), out);
    unlink(temp.c_str());
}

namespace {

// ---- Reading.

// "$AB$12" into a column and row counted from 0; false when it is no cell reference.
bool parse_a1(const char *text, int *row, int *column, int *fixed) {
    const char *p = text;
    *fixed = 0;
    // A '$' before the letters fixes the column, and one before the digits fixes the row.
    if (*p == '$') *fixed |= COL_FIXED, p++;
    long c = 0;
    const char *letters = p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        // The letters count in base 26 with no zero, either case. For example, "AB" gives 1 × 26 +
        // 2 = 28, which is column 27; the bound stops overflow on a long run of letters.
        c = c * 26 + ((*p | 0x20) - 'a' + 1);
        if (c > 100000) return false;
        p++;
    }
    if (p == letters) return false;
    if (*p == '$') *fixed |= ROW_FIXED, p++;
    char *end;
    long r = strtol(p, &end, 10);
    // The digits must run to the end and be at least 1, so "A1:B2" or "A0" are refused. "$AB$12"
    // gives row 11, column 27, with both marks fixed.
    if (end == p || *end != '\0' || r < 1 || r > INT_MAX) return false;
    *row = static_cast<int>(r - 1);
    *column = static_cast<int>(c - 1);
    return true;
}

struct workbook_sheet {
    std::string name, relation;
};

struct workbook_reader : xml_context {
    std::vector<workbook_sheet> sheets;
    bool date1904 = false;
    // local is true when the name carries a localSheetId, that is, when it belongs to one sheet.
    struct defined {
        std::string name, text;
        bool local;
    };
    std::vector<defined> names;
    bool in_name = false;
};

void XMLCALL workbook_start(void *data, const char *element, const char **atts) {
    auto *w = static_cast<workbook_reader *>(data);
    const char *name = local_name(element);
    if (strcmp(name, "sheet") == 0) {
        const char *n = attribute(atts, "name"), *id = attribute(atts, "id");
        // Sheets keep their order in the workbook, so the first one is the default. relation holds
        // the r:id that the relations part maps to a member.
        w->sheets.push_back({n != nullptr ? n : "", id != nullptr ? id : ""});
    } else if (strcmp(name, "workbookPr") == 0) {
        const char *d = attribute(atts, "date1904");
        w->date1904 = d != nullptr && (strcmp(d, "1") == 0 || strcmp(d, "true") == 0);
    } else if (strcmp(name, "definedName") == 0) {
        const char *n = attribute(atts, "name");
        w->names.push_back({n != nullptr ? n : "", "", attribute(atts, "localSheetId") != nullptr});
        w->in_name = true;
    }
}
void XMLCALL workbook_end(void *data, const char *) {
    // A definedName's text is its whole content, so any element's end closes it.
    static_cast<workbook_reader *>(data)->in_name = false;
}
void XMLCALL workbook_text(void *data, const char *s, int n) {
    auto *w = static_cast<workbook_reader *>(data);
    // Expat may hand text over in several pieces, so they are appended.
    if (w->in_name) w->names.back().text.append(s, static_cast<size_t>(n));
}

struct relations_reader : xml_context {
    std::map<std::string, std::string> targets;
};
void XMLCALL relations_start(void *data, const char *element, const char **atts) {
    auto *r = static_cast<relations_reader *>(data);
    if (strcmp(local_name(element), "Relationship") != 0) return;
    const char *id = attribute(atts, "Id"), *target = attribute(atts, "Target");
    // Relations with the same Id overwrite one another, and the last one wins.
    if (id != nullptr && target != nullptr) r->targets[id] = target;
}
void XMLCALL no_end(void *, const char *) {}

struct styles_reader : xml_context {
    std::map<int, std::string> codes;
    // The index into this list is a cell's s attribute. xf elements outside cellXfs, such as cell
    // style entries, are left out by in_cell_xfs.
    std::vector<int> cell_formats; // numFmtId of each cellXfs entry
    bool in_cell_xfs = false;
};
void XMLCALL styles_start(void *data, const char *element, const char **atts) {
    auto *s = static_cast<styles_reader *>(data);
    const char *name = local_name(element);
    if (strcmp(name, "numFmt") == 0) {
        const char *id = attribute(atts, "numFmtId"), *code = attribute(atts, "formatCode");
        // Codes given in the file override the built-in codes of the same id, because
        // code_of_style looks here first.
        if (id != nullptr && code != nullptr) s->codes[atoi(id)] = code;
    } else if (strcmp(name, "cellXfs") == 0) {
        s->in_cell_xfs = true;
    } else if (strcmp(name, "xf") == 0 && s->in_cell_xfs) {
        const char *id = attribute(atts, "numFmtId");
        s->cell_formats.push_back(id != nullptr ? atoi(id) : 0);
    }
}
void XMLCALL styles_end(void *data, const char *element) {
    if (strcmp(local_name(element), "cellXfs") == 0)
        static_cast<styles_reader *>(data)->in_cell_xfs = false;
}

// The number formats every office program knows by number alone.
const char *builtin_code(int id) {
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    // An unknown id gives an empty code, which reads as no date and no picture.
    default: return "";
    }
}

struct strings_reader : xml_context {
    std::vector<std::string> *texts;
    int depth_in_t = 0, depth_in_phonetic = 0;
    bool in_item = false;
};
void XMLCALL strings_start(void *data, const char *element, const char **) {
    auto *s = static_cast<strings_reader *>(data);
    const char *name = local_name(element);
    if (strcmp(name, "si") == 0) {
        // Every si gets an entry, even an empty one, so a shared-string index is its position in
        // texts.
        s->texts->emplace_back();
        s->in_item = true;
    } else if (strcmp(name, "rPh") == 0) {
        s->depth_in_phonetic++;
    } else if (strcmp(name, "t") == 0) {
        s->depth_in_t++;
    }
}
void XMLCALL strings_end(void *data, const char *element) {
    auto *s = static_cast<strings_reader *>(data);
    const char *name = local_name(element);
    if (strcmp(name, "si") == 0) s->in_item = false;
    if (strcmp(name, "rPh") == 0) s->depth_in_phonetic--;
    if (strcmp(name, "t") == 0) s->depth_in_t--;
}
void XMLCALL strings_text(void *data, const char *text, int n) {
    auto *s = static_cast<strings_reader *>(data);
    // Text counts only inside a t and outside phonetic runs, so rich-text runs are joined and
    // readings are left out.
    if (s->in_item && s->depth_in_t > 0 && s->depth_in_phonetic == 0)
        s->texts->back().append(text, static_cast<size_t>(n));
}

// The worksheet's columns, rows and cells into the office sheet.
struct sheet_reader_state : xml_context {
    office_sheet *sheet;
    const styles_reader *styles;
    // This is the number of shared strings before any cell is read. Formula texts and pictures are
    // appended to the same list later, and an index must never reach them.
    size_t shared_count;
    std::vector<int> column_styles;
    int row = -1, column = -1;
    // The last row counted as too long, so that each such row is counted once however many cells
    // it has.
    int last_long_row = -1;
    // The cell being read.
    std::string type, value, formula, inline_text;
    int style = 0;
    bool has_formula = false, in_value = false, in_formula = false, in_inline = false;
    int in_inline_text = 0; // <t> inside <is>, where the text is; blanks between the tags are none

    const char *code_of_style(int s) const {
        // A style index outside cellXfs gives an empty code, the same as a general format.
        if (s < 0 || static_cast<size_t>(s) >= styles->cell_formats.size()) return "";
        int id = styles->cell_formats[static_cast<size_t>(s)];
        auto it = styles->codes.find(id);
        return it != styles->codes.end() ? it->second.c_str() : builtin_code(id);
    }
    office_column &column_at(int c) {
        if (sheet->columns.size() <= static_cast<size_t>(c))
            sheet->columns.resize(static_cast<size_t>(c) + 1);
        return sheet->columns[static_cast<size_t>(c)];
    }
};

void start_column(sheet_reader_state *s, const char **atts) {
    const char *min = attribute(atts, "min"), *max = attribute(atts, "max");
    if (min == nullptr || max == nullptr) return;
    // min and max count from 1. max is clamped to the last column the program holds, and a min
    // below 1 starts at column 0. When first is past last, nothing is set.
    long first = atol(min) - 1, last = std::min<long>(atol(max) - 1, MAX_COLS - 1);
    const char *width = attribute(atts, "width"), *custom = attribute(atts, "customWidth");
    const char *hidden = attribute(atts, "hidden"), *style = attribute(atts, "style");
    int kind = -1, precision = -1;
    if (style != nullptr) column_format_of_office(s->code_of_style(atoi(style)), &kind, &precision);
    for (long c = std::max(0L, first); c <= last; c++) {
        office_column &col = s->column_at(static_cast<int>(c));
        // Width is taken only when marked custom, rounded down and at least 1. For example, 8.43
        // gives 8.
        if (width != nullptr && custom != nullptr &&
            (strcmp(custom, "1") == 0 || strcmp(custom, "true") == 0))
            col.width = std::max(1, static_cast<int>(std::floor(atof(width))));
        col.hidden = hidden != nullptr && (strcmp(hidden, "1") == 0 || strcmp(hidden, "true") == 0);
        col.kind = kind;
        col.precision = precision;
        if (s->column_styles.size() <= static_cast<size_t>(c))
            s->column_styles.resize(static_cast<size_t>(c) + 1, 0);
        // The style is kept per column so that cells without an s attribute, and the picture test
        // in end_cell, can see it.
        s->column_styles[static_cast<size_t>(c)] = style != nullptr ? atoi(style) : 0;
    }
}

void XMLCALL sheet_start(void *data, const char *element, const char **atts) {
    auto *s = static_cast<sheet_reader_state *>(data);
    const char *name = local_name(element);
    if (strcmp(name, "c") == 0) {
        const char *r = attribute(atts, "r"), *t = attribute(atts, "t"), *st = attribute(atts, "s");
        int row, column, fixed;
        // A cell without a usable r takes the column after the previous cell. The row start resets
        // the column to -1, so the first such cell lands in column 0.
        if (r != nullptr && parse_a1(r, &row, &column, &fixed)) {
            s->column = column;
        } else {
            s->column++;
        }
        // A cell without a type is a number.
        s->type = t != nullptr ? t : "n";
        // A cell without a style of its own is shown by its column's.
        if (st != nullptr)
            s->style = atoi(st);
        else
            s->style = static_cast<size_t>(s->column) < s->column_styles.size()
                           ? s->column_styles[static_cast<size_t>(s->column)]
                           : 0;
        s->value.clear();
        s->formula.clear();
        s->inline_text.clear();
        s->has_formula = false;
    } else if (strcmp(name, "v") == 0) {
        s->in_value = true;
    } else if (strcmp(name, "f") == 0) {
        s->has_formula = s->in_formula = true;
    } else if (strcmp(name, "is") == 0) {
        s->in_inline = true;
    } else if (strcmp(name, "t") == 0 && s->in_inline) {
        s->in_inline_text++;
    } else if (strcmp(name, "row") == 0) {
        const char *r = attribute(atts, "r"), *hidden = attribute(atts, "hidden");
        s->row =
            r != nullptr ? static_cast<int>(std::min<long>(atol(r) - 1, INT_MAX - 1)) : s->row + 1;
        s->column = -1;
        if (hidden != nullptr && (strcmp(hidden, "1") == 0 || strcmp(hidden, "true") == 0) &&
            s->row >= 0 && s->row < MAX_ROWS)
            s->sheet->hidden_rows.push_back(s->row);
    } else if (strcmp(name, "col") == 0) {
        start_column(s, atts);
    }
}

bool number_text(const std::string &text, double *value) {
    const char *start = text.c_str();
    char *end;
    *value = strtod(start, &end);
    // The whole text must be a number, so "12abc" is refused.
    return end != start && *end == '\0';
}

void end_cell(sheet_reader_state *s) {
    office_sheet &sheet = *s->sheet;
    // The byte index drives the progress begun with the member's uncompressed size.
    if (progress_due()) progress_report(XML_GetCurrentByteIndex(s->parser));
    // A cell with only a style carries nothing and is skipped.
    bool empty = s->value.empty() && !s->has_formula && s->inline_text.empty();
    if (empty) return;
    if (s->row < 0 || s->column < 0) return;
    if (s->row >= MAX_ROWS) {
        if (s->row != s->last_long_row) sheet.long_lines++;
        s->last_long_row = s->row;
        return;
    }
    if (s->column >= MAX_COLS) {
        sheet.wide_fields++;
        return;
    }
    const std::string &t = s->type;
    // c.text starts at 0 and shown at 0, meaning no stored text result. text_result is set only
    // for a formula whose result type is str.
    office_cell c{s->row, s->column, office_cell::number, false, t == "str", 0, 0, 0, -1};
    bool is_text = false;
    std::string text;
    if (t == "s") {
        char *end;
        unsigned long index = strtoul(s->value.c_str(), &end, 10);
        // An index past the shared strings, or one that is no number, refuses the whole file
        // instead of pointing nowhere.
        if (end == s->value.c_str() || *end != '\0' || index >= s->shared_count) {
            s->stop("cell " + std::string(column_name(s->column)) + std::to_string(s->row) +
                    " names shared string " + s->value + " of " + std::to_string(s->shared_count));
            return;
        }
        c.text = static_cast<uint32_t>(index);
        is_text = true;
    } else if (t == "inlineStr" || t == "str" || t == "e") {
        text = t == "inlineStr" ? s->inline_text : s->value;
        is_text = true;
        // UINT32_MAX marks a text not yet in texts; it is added once the type is settled.
        c.text = UINT32_MAX;
    } else if (t == "b") {
        // A boolean becomes the number 1 or 0.
        c.value = s->value == "1" || s->value == "true";
    } else if (!s->value.empty() && !number_text(s->value, &c.value)) {
        s->stop("cell " + std::string(column_name(s->column)) + std::to_string(s->row) +
                " holds \"" + s->value.substr(0, 20) + "\", which is no number");
        return;
    }
    if (is_text && c.text == UINT32_MAX) c.text = sheet.add_text(text);
    if (s->has_formula) {
        c.what = office_cell::formula;
        // The stored result moves to shown as its index plus 1, because 0 there means none. text
        // then takes the formula's own text.
        if (is_text) c.shown = c.text + 1;
        c.text = sheet.add_text(s->formula);
    } else {
        c.what = is_text ? office_cell::label : office_cell::number;
        // A number cell whose value is empty, with no formula, is dropped.
        if (s->value.empty() && !is_text) return;
    }
    const char *code = s->code_of_style(s->style);
    int column_style = static_cast<size_t>(s->column) < s->column_styles.size()
                           ? s->column_styles[static_cast<size_t>(s->column)]
                           : 0;
    if (is_text) {
        // A picture is kept only when the cell's style differs from its column's, so a column's
        // format isn't repeated on every cell.
        if (s->style != column_style && picture_is_office(code))
            c.picture = static_cast<int32_t>(sheet.add_text(code));
    } else {
        if (office_code_is_date(code)) {
            c.date = true;
            office_column &col = s->column_at(s->column);
            // A date cell gives its column the date kind unless the column's style already set a
            // kind.
            if (col.kind < 0) col.kind = DATE_FORMAT;
        } else if (s->style != column_style && picture_is_office(code)) {
            c.picture = static_cast<int32_t>(sheet.add_text(code));
        }
    }
    sheet.cells.push_back(c);
}

void XMLCALL sheet_end(void *data, const char *element) {
    auto *s = static_cast<sheet_reader_state *>(data);
    const char *name = local_name(element);
    if (strcmp(name, "c") == 0)
        end_cell(s);
    else if (strcmp(name, "v") == 0)
        s->in_value = false;
    else if (strcmp(name, "f") == 0)
        s->in_formula = false;
    else if (strcmp(name, "is") == 0)
        s->in_inline = false;
    else if (strcmp(name, "t") == 0 && s->in_inline)
        s->in_inline_text--;
}

void XMLCALL sheet_text(void *data, const char *text, int n) {
    auto *s = static_cast<sheet_reader_state *>(data);
    // Text goes to whichever of value, formula or inline text is open.
    if (s->in_value)
        s->value.append(text, static_cast<size_t>(n));
    else if (s->in_formula)
        s->formula.append(text, static_cast<size_t>(n));
    else if (s->in_inline_text > 0)
        s->inline_text.append(text, static_cast<size_t>(n));
}

// A defined name's text ("Sheet1!$A$1:$B$3") as a reference of the sheet read; false for
// names of other sheets, of several areas, or of formulas.
bool name_reference(const std::string &text, const std::string &sheet_name, std::string &out) {
    size_t bang = text.rfind('!');
    if (bang == std::string::npos) return false;
    std::string owner = text.substr(0, bang);
    // A quoted sheet name loses its outer quotes, and each doubled quote is halved. For example,
    // "'Bob''s'!$A$1" gives the owner Bob's; i++ steps past the quote that remains.
    if (owner.size() >= 2 && owner.front() == '\'' && owner.back() == '\'') {
        owner = owner.substr(1, owner.size() - 2);
        for (size_t i = 0; (i = owner.find("''", i)) != std::string::npos; i++)
            owner.erase(i, 1);
    }
    // Only names on the sheet being read are kept.
    if (owner != sheet_name) return false;
    std::string area = text.substr(bang + 1);
    size_t colon = area.find(':');
    std::string corners[2] = {area.substr(0, colon),
                              colon == std::string::npos ? "" : area.substr(colon + 1)};
    out.clear();
    for (int i = 0; i < 2; i++) {
        // A single cell has an empty second corner and stops after the first. Several areas or a
        // formula fail in parse_a1 on the comma or other signs.
        if (corners[i].empty()) break;
        int row, column, fixed;
        if (!parse_a1(corners[i].c_str(), &row, &column, &fixed) || row >= MAX_ROWS ||
            column >= MAX_COLS)
            return false;
        if (i == 1) out += ':';
        // The reference is written in this program's language, with rows counted from 0. For
        // example, "$A$1:$B$3" becomes "$A$0:$B$2".
        out += std::string(fixed & COL_FIXED ? "$" : "") + column_name(column) +
               (fixed & ROW_FIXED ? "$" : "") + std::to_string(row);
    }
    return true;
}

// The member a relation's target names, from the workbook's folder.
std::string member_of_target(const std::string &target) {
    // A target starting with '/' is from the package root, and any other from the workbook's
    // folder. For example, "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
    if (!target.empty() && target[0] == '/') return target.substr(1);
    return "xl/" + target;
}

bool load_xlsx_zip(zip_t *z, const char *path, const std::string &wanted, std::string &error) {
    workbook_reader book;
    if (!parse_member(z, "xl/workbook.xml", {workbook_start, workbook_end, workbook_text}, book)) {
        error = book.error;
        return false;
    }
    if (book.sheets.empty()) {
        error = "it holds no sheet";
        return false;
    }
    const workbook_sheet *chosen = &book.sheets[0];
    if (!wanted.empty()) {
        chosen = nullptr;
        // When several sheets share the wanted name, the last one is chosen.
        for (const workbook_sheet &s : book.sheets)
            if (s.name == wanted) chosen = &s;
        if (chosen == nullptr) {
            error = "it has no sheet \"" + wanted + "\"";
            return false;
        }
    }
    relations_reader relations;
    if (!parse_member(z, "xl/_rels/workbook.xml.rels", {relations_start, no_end, nullptr},
                      relations)) {
        error = relations.error;
        return false;
    }
    auto target = relations.targets.find(chosen->relation);
    if (target == relations.targets.end()) {
        error = "the sheet \"" + chosen->name + "\" has no part";
        return false;
    }
    styles_reader styles;
    // Styles and shared strings are optional parts. Without styles, every code is empty.
    if (has_member(z, "xl/styles.xml") &&
        !parse_member(z, "xl/styles.xml", {styles_start, styles_end, nullptr}, styles)) {
        error = styles.error;
        return false;
    }
    office_sheet &sheet = office.loaded;
    // The sheet is cleared only after the workbook, relations and styles have passed. The epoch
    // follows the file's calendar.
    sheet = office_sheet{};
    sheet.epoch = book.date1904 ? 24107 : 25569;
    strings_reader strings;
    // Shared strings are read straight into the sheet's texts, so each index is also a text index.
    strings.texts = &sheet.texts;
    if (has_member(z, "xl/sharedStrings.xml") &&
        !parse_member(z, "xl/sharedStrings.xml", {strings_start, strings_end, strings_text},
                      strings)) {
        error = strings.error;
        return false;
    }
    sheet_reader_state cells;
    cells.sheet = &sheet;
    cells.styles = &styles;
    cells.shared_count = sheet.texts.size();
    std::string member = member_of_target(target->second);
    zip_stat_t st;
    // The progress total is the member's uncompressed size, or 0 when zip_stat fails.
    progress_begin(zip_stat(z, member.c_str(), 0, &st) == 0 ? static_cast<long long>(st.size) : 0,
                   "Reading \"%s\"", path);
    bool read = parse_member(z, member.c_str(), {sheet_start, sheet_end, sheet_text}, cells);
    progress_end();
    if (!read) {
        error = cells.error;
        return false;
    }
    // Names of any scope are kept when they point into the chosen sheet, converted by
    // name_reference.
    for (const workbook_reader::defined &d : book.names) {
        std::string reference;
        if (name_reference(d.text, chosen->name, reference))
            sheet.names.push_back({d.name, reference});
    }
    // The name is recorded only when the whole read succeeds, so that a save writes it back.
    office.sheet_name = chosen->name;
    return true;
}

} // namespace

bool load_xlsx(const char *path, const char *sheet) {
    // load_office_file opens the zip and handles a refusal, and load_xlsx_zip gathers the sheet.
    return load_office_file(path, sheet, load_xlsx_zip);
}
