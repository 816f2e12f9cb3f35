// The table of file kinds, and the choice of reader and writer that get, merge, put, the
// start-up file and the save on quit make from it.
#include "sheet/filekind.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "io/datafile.h"
#include "io/delimited.h"
#include "io/files.h"
#include "io/ods.h"
#include "io/office_sheet.h"
#include "io/xlsx.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"

namespace {

const file_kind kinds[] = {
    {".csv", read_csv, write_csv, true, nullptr, nullptr},
    {".tsv", read_tsv, write_tsv, true, nullptr, nullptr},
    {".xlsx", read_office_body, write_xlsx, false, load_xlsx, confirm_office_save},
    {".ods", read_office_body, write_ods, false, load_ods, confirm_office_save},
    {nullptr, read_data_body, write_data, false, nullptr, nullptr},
};

bool ends_with(const char *name, const char *suffix) {
    size_t n = strlen(name), k = strlen(suffix);
    return n >= k && strcasecmp(name + n - k, suffix) == 0;
}

bool options_differ() {
    char text[256];
    FILE *out = fmemopen(text, sizeof text, "w");
    if (out == nullptr) return true;
    write_options_line(out);
    long length = ftell(out);
    fclose(out);
    return length != 0;
}

bool column_formats_or_hidden() {
    for (int c = 0; c < table_cols; c++)
        if (column_width[c] != DEFAULT_COLUMN_WIDTH ||
            column_precision[c] != DEFAULT_COLUMN_PRECISION ||
            column_format_kind[c] != DEFAULT_COLUMN_KIND || column_hidden[c])
            return true;
    for (int r = 0; r < table_rows; r++)
        if (row_hidden[r]) return true;
    return false;
}

// A formula, a picture format, a lock, or a label beside a number. Bare numbers hold none.
bool cells_beyond_values() {
    bool found = false;
    for_each_record(0, 0, max_used_row, max_used_col, [&found](const cell *p) {
        if (p->expression != nullptr || cell_format(p) != nullptr || (p->flags & LOCKED) ||
            (p->label != nullptr && (p->flags & HAS_VALUE)))
            found = true;
    });
    return found;
}

// What the sheet holds that a file of values alone cannot keep.
bool sheet_beyond_values() {
    return any_names() || macro_dir != nullptr || options_differ() || column_formats_or_hidden() ||
           cells_beyond_values();
}

// Before the current file is saved as values only, over what it would lose: true to go on.
bool confirm_values_only(const char *path) {
    if (!sheet_beyond_values()) return true;
    char question[PATH_SIZE + 100];
    snprintf(question, sizeof question,
             "\"%s\" keeps only values: formulas and formats will be lost. Save it anyway? (y,n)",
             path);
    if (ask_yes_no(question) == reply::yes) return true;
    // The name to save everything under: the suffix becomes ".dat".
    char data_name[PATH_SIZE];
    snprintf(data_name, sizeof data_name, "%s", path);
    char *dot = strrchr(data_name, '.');
    if (dot != nullptr) *dot = '\0';
    show_message("Not saved: put \"%s.dat\" keeps everything", data_name);
    return false;
}

} // namespace

const file_kind &file_kind_of(const char *name) {
    if (name[0] == '\0') name = current_file;
    // A pipe's text is a command line, not a file name: what it ends with says nothing of the
    // form, and a pipe carries data files as it always has (tbl sends values to a program).
    const char *start = name + strspn(name, " \t");
    if (*start == '|') return kinds[sizeof kinds / sizeof kinds[0] - 1];
    std::string path, sheet;
    for (const file_kind &k : kinds)
        if (k.suffix == nullptr || ends_with(name, k.suffix) ||
            (k.load != nullptr && split_office_name(name, k.suffix, path, sheet)))
            return k;
    return kinds[sizeof kinds / sizeof kinds[0] - 1];
}

void read_file(const char *name, read_mode mode) {
    const file_kind &kind = file_kind_of(name);
    if (kind.load == nullptr) {
        // A sheet of another form saved as a workbook takes the usual sheet name.
        if (mode == read_mode::replace) office.sheet_name.clear();
        read_sheet_file(name, mode, kind.read);
        return;
    }
    std::string path, sheet;
    split_office_name(name[0] == '\0' ? current_file : name, kind.suffix, path, sheet);
    if (!kind.load(expand_home(path.c_str()), sheet.c_str())) return;
    read_sheet_file(path.c_str(), mode, kind.read);
    // A read stopped before its body (a question answered so) leaves nothing loaded behind.
    office.loaded = office_sheet{};
    office.ready = false;
}

int write_file(const char *name, int first_row, int first_col, int last_row, int last_col) {
    if (!allowed_while_reading()) return -1;
    const file_kind &kind = file_kind_of(name);
    std::string file, sheet;
    if (kind.load != nullptr &&
        split_office_name(name[0] == '\0' ? current_file : name, kind.suffix, file, sheet)) {
        if (!sheet.empty()) office.sheet_name = sheet;
        name = file.c_str();
    }
    const char *path = name[0] == '\0' ? current_file : name;
    if (kind.confirm != nullptr && current_file[0] != '\0' && same_file(path, current_file) &&
        !kind.confirm(path))
        return -1;
    // The current file may be named in any spelling ("./data.csv", a full path, "~/...").
    if (kind.values_only && current_file[0] != '\0' && same_file(path, current_file) &&
        !confirm_values_only(path))
        return -1;
    return write_sheet_file(name, first_row, first_col, last_row, last_col, kind.write);
}
