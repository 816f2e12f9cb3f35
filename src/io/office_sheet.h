// What an office file (.xlsx, .ods) gives a sheet, gathered whole before the sheet is touched,
// so that a file refused half-way leaves the sheet as it was; and what both formats share on
// the way out: number formats, dates, and the question before a save that would lose something.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zip.h>

struct office_cell {
    int row, column;
    enum kind : uint8_t { number, label, formula } what;
    bool date;        // the number is in days of the file's calendar
    bool text_result; // a formula that gives text (not an error shown as text)
    double value;     // a number's, or a formula's stored result when it gave one
    uint32_t text;    // in texts: the text, or the formula's office text
    uint32_t shown;   // in texts + 1 when the formula's stored result is text or an error
    int32_t picture;  // in texts: a picture format of its own, or -1
};

struct office_column {
    int width = -1;                // -1: as it is
    int precision = -1, kind = -1; // a column format, -1 when none
    bool hidden = false;
};

struct office_name {
    std::string name;
    std::string reference; // in this program's language: "A0" or "$A$0:$B$3"
};

struct office_sheet {
    std::vector<office_cell> cells;
    std::vector<std::string> texts;
    std::vector<office_column> columns;
    std::vector<int> hidden_rows;
    std::vector<office_name> names;
    double epoch = 25569; // the serial day of 1970-01-01: 24107 in the 1904 calendar
    long wide_fields = 0, long_lines = 0;

    uint32_t add_text(std::string t) {
        texts.push_back(std::move(t));
        return static_cast<uint32_t>(texts.size() - 1);
    }
};

// The file and sheet a name stands for: "book.xlsx:Budget" is the sheet Budget of book.xlsx.
// False when the name does not end in the suffix either way.
bool split_office_name(const char *name, const char *suffix, std::string &path, std::string &sheet);

// The sheet the next read places, loaded by a format's reader; the sheet name a save writes.
// Runs a line of the command language for a formula or a name being placed; false when the
// line failed. The frame above gives it, so that io calls no parser.
using office_line_runner = bool (*)(const char *line);

struct office_state {
    office_sheet loaded;
    office_line_runner run = nullptr; // of the placing under way
    bool ready = false;
    std::string sheet_name;   // of the sheet read last, for writing back
    long long file_bytes = 0; // the size of the file loaded, for the progress of placing it
};
extern office_state office;
void reset_office();

// Opens the workbook at path and has load gather the named sheet (or the first) into
// office.loaded; a refusal is shown with its reason and leaves nothing loaded.
using office_zip_loader = bool (*)(zip_t *z, const char *path, const std::string &sheet,
                                   std::string &error);
bool load_office_file(const char *path, const char *sheet, office_zip_loader load);

// Places the loaded sheet into the cells (the body of a read), its formulas and names through
// run, then drops it.
void place_office_sheet(FILE *unused, office_line_runner run);

// A column's format as an office number format code, and back: false when it has no
// counterpart (engineering kinds beyond what the office writes, currency, ...).
std::string office_column_format(int kind, int precision);
bool column_format_of_office(const char *code, int *kind, int *precision);
// A cell's picture format that means the same in the office (digits, thousands separators,
// decimals, percent).
bool picture_is_office(const char *picture);
// Whether a number format code shows dates or times.
bool office_code_is_date(const char *code);

// Seconds since 1970 and office serial days, in the calendar whose 1970-01-01 is epoch.
double office_days(double seconds, double epoch);
double seconds_of_office(double days, double epoch);

// What saving the sheet as an office file would lose, for the question before it is saved
// over the file it came from; empty when nothing.
std::string office_losses();
// Before the current file is saved in an office format: true to go on.
bool confirm_office_save(const char *path);
