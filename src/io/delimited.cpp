// CSV and TSV files. Reading streams the file through one fixed buffer and builds each field in
// one reused string; a field becomes a number only when its whole text is one and reads back the
// same, and nothing in the file is ever parsed as a command. Writing builds each line in one
// reused string from the values of the cells.
#include "io/delimited.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "edit/cell_commands.h"
#include "edit/decompile.h"
#include "eval/eval.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/progress.h"

namespace {

const size_t chunk_size = 1 << 16;

// The file through one buffer. The buffer grows only while the first record is looked over
// before it is read; afterwards each refill starts it again from the beginning.
struct input {
    FILE *file;
    std::vector<char> buffer;
    size_t pos = 0, end = 0;
    long long start = 0; // where in the file the buffer begins
    bool at_end = false;

    explicit input(FILE *f) : file(f), buffer(chunk_size) {}

    // Reads more after what is buffered; false at the end of the file.
    bool fill() {
        if (at_end) return false;
        if (pos == end) {
            start += static_cast<long long>(end);
            pos = end = 0;
        }
        if (end == buffer.size()) buffer.resize(buffer.size() * 2);
        size_t n = fread(buffer.data() + end, 1, buffer.size() - end, file);
        if (n == 0) {
            at_end = true;
            return false;
        }
        end += n;
        return true;
    }
    int get() {
        if (pos == end && !fill()) return EOF;
        return static_cast<unsigned char>(buffer[pos++]);
    }
    int peek() {
        if (pos == end && !fill()) return EOF;
        return static_cast<unsigned char>(buffer[pos]);
    }
    // How many bytes of the file have been taken from the buffer.
    long long offset() const { return start + static_cast<long long>(pos); }
};

void drop_byte_order_mark(input &in) {
    while (in.end - in.pos < 3 && in.fill()) {
    }
    if (in.end - in.pos >= 3 && memcmp(in.buffer.data() + in.pos, "\xEF\xBB\xBF", 3) == 0)
        in.pos += 3;
}

// A CSV file is split on semicolons when its first record holds a semicolon and no comma
// outside quotes. The record is only looked at: it stays in the buffer to be read.
char csv_delimiter(input &in) {
    bool commas = false, semicolons = false, quoted = false, field_start = true;
    // Offsets from the read position, which a refill may move to the start of the buffer.
    auto available = [&](size_t offset) { return in.pos + offset < in.end || in.fill(); };
    for (size_t i = 0; available(i); i++) {
        char ch = in.buffer[in.pos + i];
        if (quoted) {
            if (ch != '"') continue;
            if (available(i + 1) && in.buffer[in.pos + i + 1] == '"')
                i++;
            else
                quoted = false;
            continue;
        }
        if (ch == '\n' || ch == '\r') break;
        if (ch == '"' && field_start) {
            quoted = true;
            field_start = false;
            continue;
        }
        commas |= ch == ',';
        semicolons |= ch == ';';
        field_start = ch == ',' || ch == ';';
    }
    return semicolons && !commas ? ';' : ',';
}

// One field into text; returns what ended it: the delimiter, '\n' (for LF, CRLF or a lone CR,
// as old Mac programs end lines) or EOF. Inside quotes a doubled quote is one quote, a line
// break (LF, or CRLF as one) becomes one space and is counted, and a lone CR is kept. Text
// after a closing quote belongs to the field as it stands. NUL bytes are dropped: a label
// cannot hold them.
int read_field(input &in, int delimiter, std::string &text, long &breaks) {
    int ch = in.get();
    if (ch == '"') {
        for (;;) {
            ch = in.get();
            if (ch == EOF) return EOF;
            if (ch == '"') {
                if (in.peek() != '"') break;
                in.get();
            } else if (ch == '\n' || (ch == '\r' && in.peek() == '\n')) {
                if (ch == '\r') in.get();
                ch = ' ';
                breaks++;
            }
            if (ch != '\0') text += static_cast<char>(ch);
        }
        ch = in.get();
    }
    for (;; ch = in.get()) {
        if (ch == EOF || ch == delimiter || ch == '\n') return ch;
        if (ch == '\r') {
            if (in.peek() == '\n') in.get();
            return '\n';
        }
        if (ch != '\0') text += static_cast<char>(ch);
    }
}

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t';
}
bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

bool blank_field(const std::string &text) {
    for (char ch : text)
        if (!is_blank(ch)) return false;
    return true;
}

locale_t c_locale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// The words a save writes for the numbers that have no digits; only these, as written, read
// back as numbers ("Inf" or "infinity" in a file stay text).
const struct {
    const char *word;
    double value;
} digitless_numbers[] = {
    {"inf", HUGE_VAL},
    {"-inf", -HUGE_VAL},
    {"nan", NAN},
};

bool digitless_number(const char *start, const char *end, double *value) {
    for (const auto &d : digitless_numbers)
        if (static_cast<size_t>(end - start) == strlen(d.word) &&
            memcmp(start, d.word, end - start) == 0) {
            *value = d.value;
            return true;
        }
    return false;
}

// The number a field stands for: without the blanks around it, an optional sign, digits with
// an optional point, and an optional exponent, or one of the words above. Integers with a
// leading zero before a digit and integers of more than 15 digits are not numbers (codes and
// account numbers would lose their digits), nor is a number too large or too small for a
// double.
bool field_number(const std::string &text, double *value) {
    const char *p = text.c_str(), *end = p + text.size();
    while (p < end && is_blank(*p))
        p++;
    while (end > p && is_blank(end[-1]))
        end--;
    const char *start = p;
    if (p < end && (*p == '+' || *p == '-')) p++;
    const char *digits = p;
    while (p < end && is_digit(*p))
        p++;
    size_t integer_digits = p - digits, fraction_digits = 0;
    bool point = p < end && *p == '.', exponent = false;
    if (point)
        for (p++; p < end && is_digit(*p); p++)
            fraction_digits++;
    if (integer_digits + fraction_digits == 0) return digitless_number(start, end, value);
    if (p < end && (*p == 'e' || *p == 'E')) {
        p++;
        if (p < end && (*p == '+' || *p == '-')) p++;
        const char *exponent_digits = p;
        while (p < end && is_digit(*p))
            p++;
        if (p == exponent_digits) return false;
        exponent = true;
    }
    if (p != end) return false;
    if (!point && !exponent && (integer_digits > 15 || (integer_digits > 1 && digits[0] == '0')))
        return false;
    // The number ends at a blank or at the end of the text, where strtod stops too.
    errno = 0;
    double v = strtod_l(start, nullptr, c_locale());
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return false;
    *value = v;
    return true;
}

// What one read left out or changed, told once at its end.
struct read_report {
    long breaks = 0;
    long wide_fields = 0;
    long long_lines = 0;
    long locked = 0;
};

void tell(const read_report &report) {
    if (report.breaks == 1) show_message("1 line break in a field became a space");
    if (report.breaks > 1) show_message("%ld line breaks in fields became spaces", report.breaks);
    if (report.locked > 0)
        show_message("%ld locked cell%s kept %s contents", report.locked,
                     report.locked == 1 ? "" : "s", report.locked == 1 ? "its" : "their");
    if (report.wide_fields > 0)
        show_message("The table can't be any wider: %ld field%s left out", report.wide_fields,
                     report.wide_fields == 1 ? "" : "s");
    if (report.long_lines > 0)
        show_message("The table can't be any longer: %ld line%s left out", report.long_lines,
                     report.long_lines == 1 ? "" : "s");
}

// A field into its cell: a number as let sets one, other text as leftstring does. An empty
// field leaves the cell as it is; so does a locked cell.
void place_field(int row, int column, const std::string &text, long breaks, read_report &report) {
    if (blank_field(text)) return;
    if (column >= MAX_COLS) {
        report.wide_fields++;
        return;
    }
    double value;
    bool number = field_number(text, &value);
    // A number on an empty place needs no record: it stays bare until the cell is asked for.
    if (number && place_bare_number(row, column, value)) {
        report.breaks += breaks;
        return;
    }
    cell *c = cell_at(row, column);
    if (c->flags & LOCKED) {
        report.locked++;
        return;
    }
    report.breaks += breaks;
    journal_cell(c);
    if (number) {
        c->error_kind = NO_ERROR;
        assign_value(c, value);
    } else {
        assign_label(c, text.c_str(), alignment::left);
    }
}

void read_records(FILE *file, char delimiter) {
    input in(file);
    drop_byte_order_mark(in);
    if (delimiter == ',') delimiter = csv_delimiter(in);
    read_report report;
    std::string text;
    for (int row = 0; in.peek() != EOF; row++) {
        if (progress_due()) progress_report(in.offset());
        bool carried = false; // a record past the last row held something
        int ended;
        int column = 0;
        do {
            text.clear();
            long breaks = 0;
            ended = read_field(in, delimiter, text, breaks);
            if (row < MAX_ROWS)
                place_field(row, column, text, breaks, report);
            else
                carried |= !blank_field(text);
            column++;
        } while (ended == delimiter);
        if (carried) report.long_lines++;
    }
    tell(report);
}

// One field of a written line. It is quoted, with its quotes doubled, when it holds the
// delimiter, a quote or a line break, begins or ends with a blank or begins with a byte order
// mark; also, when asked, when it holds a semicolon.
void append_field(std::string &line, const char *text, char delimiter, bool quote_semicolons) {
    size_t n = strlen(text);
    // A text that begins with a byte order mark would lose it when it opens the file, where a
    // reader drops the mark: quoted, it keeps it anywhere.
    bool quote = n > 0 && (is_blank(text[0]) || is_blank(text[n - 1]) ||
                           strncmp(text, "\xef\xbb\xbf", 3) == 0);
    for (size_t i = 0; i < n && !quote; i++)
        quote = text[i] == delimiter || text[i] == '"' || text[i] == '\n' || text[i] == '\r' ||
                (quote_semicolons && text[i] == ';');
    if (!quote) {
        line.append(text, n);
        return;
    }
    line += '"';
    for (size_t i = 0; i < n; i++) {
        if (text[i] == '"') line += '"';
        line += text[i];
    }
    line += '"';
}

// The field of a number, one that a reader takes for that number. A formula's result is
// written to 15 significant digits, as the screen and office programs show it, without the
// noise of binary fractions (-2312.59, not -2312.5899999999997); a number that was given (read
// from a file, typed) keeps the shortest text that reads back as it. An integer of more than 15
// digits would read back as text (card numbers keep their digits): it takes an exponent. The
// numbers without digits are the words the reader knows.
void number_field_text(char *buf, size_t size, double value, bool result) {
    if (std::isinf(value) || std::isnan(value)) {
        snprintf(buf, size, "%s", std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
        return;
    }
    char *end;
    if (result) {
        end = std::to_chars(buf, buf + size - 1, value, std::chars_format::general, 15).ptr;
    } else {
        exact_number_text(buf, size, value);
        end = buf + strlen(buf);
    }
    const char *digits = buf + (buf[0] == '-');
    if (end - digits > 15 && std::all_of(digits, static_cast<const char *>(end), is_digit))
        end = std::to_chars(buf, buf + size - 1, value, std::chars_format::scientific).ptr;
    *end = '\0';
}

// A cell's field: its number (or error state) when it has one, else its text.
void append_cell(std::string &line, const cell *p, char delimiter, bool quote_semicolons) {
    if (p == nullptr) return;
    if (p->flags & HAS_VALUE) {
        char number[64];
        if (p->error_kind != NO_ERROR)
            snprintf(number, sizeof number, "%s", p->error_kind == ERROR ? "ERROR" : "INVALID");
        else
            number_field_text(number, sizeof number, p->value, p->expression != nullptr);
        append_field(line, number, delimiter, quote_semicolons);
    } else if (p->label != nullptr) {
        append_field(line, p->label, delimiter, quote_semicolons);
    }
}

} // namespace

void read_csv(FILE *in) {
    read_records(in, ',');
}

void read_tsv(FILE *in) {
    read_records(in, '\t');
}

void write_delimited(FILE *out, char delimiter, int first_row, int first_col, int last_row,
                     int last_col) {
    if (first_row < 0) first_row = 0;
    if (first_col < 0) first_col = 0;
    // Rows and columns past the last cell that holds something carry nothing: a cell the
    // cursor only passed over must not add an empty record or field.
    int filled_row = first_row - 1, filled_col = first_col - 1;
    for_each_cell_view(first_row, first_col, last_row, last_col, [&](const cell *p) {
        if (p->label == nullptr && p->expression == nullptr && !(p->flags & HAS_VALUE)) return;
        filled_row = std::max(filled_row, static_cast<int>(p->row()));
        filled_col = std::max(filled_col, static_cast<int>(p->column()));
    });
    last_row = std::min(last_row, filled_row);
    last_col = std::min(last_col, filled_col);
    // A first line of CSV with no comma outside quotes would be read back split on its
    // semicolons: with one column, its semicolons go inside quotes.
    int shown_columns = 0;
    for (int c = first_col; c <= last_col && shown_columns < 2; c++)
        shown_columns += !(c < table_cols && column_hidden[c]);
    bool quote_semicolons = delimiter == ',' && shown_columns == 1;
    std::string line;
    cell scratch;
    for (int r = first_row; r <= last_row; r++) {
        if (progress_due()) progress_report(r - first_row);
        if (r < table_rows && row_hidden[r]) continue;
        line.clear();
        bool first = true;
        for (int c = first_col; c <= last_col; c++) {
            if (c < table_cols && column_hidden[c]) continue;
            if (!first) line += delimiter;
            first = false;
            append_cell(line, cell_view(r, c, scratch), delimiter, quote_semicolons);
        }
        line += '\n';
        fwrite(line.data(), 1, line.size(), out);
        quote_semicolons = false;
    }
}

void write_csv(FILE *out, int first_row, int first_col, int last_row, int last_col) {
    write_delimited(out, ',', first_row, first_col, last_row, last_col);
}

void write_tsv(FILE *out, int first_row, int first_col, int last_row, int last_col) {
    write_delimited(out, '\t', first_row, first_col, last_row, last_col);
}
