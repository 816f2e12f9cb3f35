// The plain listing, which lays a rectangle out as the screen shows it, and table output in
// the styles of the tblstyle option. Both open their output through the file plumbing,
// which handles pipes to programs and the backup of an existing file.
#include "io/listing.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "edit/decompile.h"
#include "eval/eval.h"
#include "io/delimited.h"
#include "io/files.h"
#include "io/numfmt.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/table_style.h"
#include "model/text_width.h"

namespace {

const int NUMBER_AREA = 1024;

// Column and row attributes, also for places beyond the table (a range typed past its edge):
// those have the default format and are shown.
int width_of(int c) {
    return c < table_cols ? column_width[c] : DEFAULT_COLUMN_WIDTH;
}
bool column_is_hidden(int c) {
    return c < table_cols && column_hidden[c];
}
bool row_is_hidden(int r) {
    return r < table_rows && row_hidden[r];
}

// The number text of a cell by its own picture or its column's format; empty when none can be
// made (a picture too long for the area, a kind no command sets).
void number_text(const cell *p, int c, char *out) {
    out[0] = '\0';
    if (const char *format = cell_format(p)) {
        if (!format_picture(format, p->value, out, NUMBER_AREA)) out[0] = '\0';
        return;
    }
    int kind = c < table_cols ? column_format_kind[c] : DEFAULT_COLUMN_KIND;
    int precision = c < table_cols ? column_precision[c] : DEFAULT_COLUMN_PRECISION;
    if (!format_column_value(kind, width_of(c), precision, p->value, out, NUMBER_AREA))
        out[0] = '\0';
}

// Chooses the output name and opens it: the default name from the current file, the question
// before the data file itself is overwritten, and the message when nothing can be opened.
// Null when the command is abandoned.
FILE *open_listing_output(const char *name, const char *suffix, char *path, bool *to_program) {
    if (name == nullptr || name[0] == '\0') {
        snprintf(path, PATH_SIZE, "%s", current_file);
        append_suffix(path, PATH_SIZE, suffix);
    } else {
        snprintf(path, PATH_SIZE, "%s", name);
    }
    if (current_file[0] != '\0' && strcmp(path, current_file) == 0 &&
        ask_yes_no("Confirm that you want to destroy the data base: (y,n)") != reply::yes)
        return nullptr;
    FILE *out = open_output(path, to_program);
    if (out == nullptr) show_message("Can't create file \"%s\"", expand_home(path));
    return out;
}

void finish_output(FILE *out, bool to_program, const char *path) {
    if (close_output(out, to_program) != 0)
        show_message("Can't write file \"%s\": %s%s", expand_home(path), strerror(errno),
                     close_failure_note());
}

// The listing's line, one slot per column: the bytes of the character that starts there (with
// any marks that follow it), or the right half of a wide character. A slot's bytes lie in the
// line's byte area, which only grows while the row is laid out; a slot written again gets new
// bytes at its end. One line for the whole run, its room kept from row to row.
struct column_slot {
    uint32_t start;
    uint32_t length;
    bool right_half;
};
std::vector<column_slot> line_slots;
// Set for a listing written to a terminal, which is given text as the screen shows it (control
// characters as "^M", bytes that are not UTF-8 as "?"); a file keeps the bytes. Decided anew by
// each listing.
bool to_terminal = false;
std::string line_bytes;
size_t line_end = 0; // the columns in use; the slots past it keep their room for later rows

void start_line() {
    line_end = 0;
    line_bytes.clear();
}

void set_slot(size_t at, const char *bytes, size_t length, bool right_half) {
    column_slot &slot = line_slots[at];
    slot.start = static_cast<uint32_t>(line_bytes.size());
    slot.length = static_cast<uint32_t>(length);
    slot.right_half = right_half;
    line_bytes.append(bytes, length);
}

// Adds bytes to the end of a slot's character, moving it to the end of the area first when
// other bytes follow it there.
void extend_slot(size_t at, const char *bytes, size_t length) {
    column_slot &slot = line_slots[at];
    if (slot.start + slot.length != line_bytes.size()) {
        size_t start = line_bytes.size();
        line_bytes.append(line_bytes, slot.start, slot.length);
        slot.start = static_cast<uint32_t>(start);
    }
    line_bytes.append(bytes, length);
    slot.length += static_cast<uint32_t>(length);
}

// A wide character that loses one of its halves leaves a blank in the other.
void free_column(size_t at) {
    if (at >= line_end) return;
    if (line_slots[at].right_half && at > 0) set_slot(at - 1, " ", 1, false);
    if (at + 1 < line_end && line_slots[at + 1].right_half) set_slot(at + 1, " ", 1, false);
}

// Ends the line after `columns` columns.
void cut_line(size_t columns) {
    if (columns < line_end) {
        free_column(columns);
        line_end = columns;
    }
}

void put_char(size_t at, const char *bytes, size_t length, int width) {
    if (width == 0 && at > 0 && at <= line_end) {
        // A mark stays with the character before it.
        size_t base = line_slots[at - 1].right_half && at > 1 ? at - 2 : at - 1;
        extend_slot(base, bytes, length);
        return;
    }
    size_t end = at + (width == 2 ? 2 : 1);
    if (line_slots.size() < end) line_slots.resize(end);
    for (; line_end < end; line_end++)
        set_slot(line_end, " ", 1, false);
    free_column(at);
    if (width == 2) free_column(at + 1);
    set_slot(at, bytes, length, false);
    if (width == 2) set_slot(at + 1, "", 0, true);
}

// Writes n ASCII bytes, or n blanks when bytes is null, one column each from column `at`: the
// bytes go to the area at once, and only the run's edges can cut a wide character in two.
void put_ascii(size_t at, const char *bytes, size_t n) {
    if (n == 0) return;
    size_t end = at + n;
    if (line_slots.size() < end) line_slots.resize(end);
    for (; line_end < at; line_end++)
        set_slot(line_end, " ", 1, false);
    free_column(at);
    if (end < line_end && line_slots[end].right_half) set_slot(end, " ", 1, false);
    size_t start = line_bytes.size();
    if (bytes != nullptr)
        line_bytes.append(bytes, n);
    else
        line_bytes.append(n, ' ');
    for (size_t k = 0; k < n; k++)
        line_slots[at + k] = column_slot{static_cast<uint32_t>(start + k), 1, false};
    if (line_end < end) line_end = end;
}

void put_blanks(size_t from, size_t to) {
    if (to > from) put_ascii(from, nullptr, to - from);
}

// The columns text takes in this listing.
size_t listed_columns(const char *text, size_t length) {
    return static_cast<size_t>(to_terminal ? shown_columns(text, length)
                                           : text_columns(text, length));
}

bool plain_ascii(char byte) {
    unsigned char b = static_cast<unsigned char>(byte);
    return b < 0x80 && !(to_terminal && (b < 0x20 || b == 0x7f));
}

// Writes text from column `at`, at most `room` columns of it: a wide character that would
// cross that edge becomes a blank. Bytes that are not UTF-8 are kept, one column each, unless
// the listing goes to a terminal. Returns the columns written.
size_t put_text(size_t at, const char *text, size_t length, size_t room) {
    size_t used = 0;
    for (size_t i = 0; i < length;) {
        size_t run = 0;
        while (i + run < length && plain_ascii(text[i + run]) && used + run < room)
            run++;
        if (run > 0) {
            put_ascii(at + used, text + i, run);
            used += run;
            i += run;
            continue;
        }
        text_char c = next_char(text + i, length - i);
        shown_char shown = shown_form(text + i, c);
        const char *bytes = to_terminal ? shown.bytes : text + i;
        size_t width = static_cast<size_t>(to_terminal ? shown.width : char_width(c));
        size_t count = static_cast<size_t>(to_terminal ? shown.length : c.bytes);
        if (used + width > room) {
            put_blanks(at + used, at + room);
            return room;
        }
        put_char(at + used, bytes, count, static_cast<int>(width));
        used += width;
        i += static_cast<size_t>(c.bytes);
    }
    return used;
}

// Repeats a pattern character by character until `columns` columns are full.
void put_repeated(size_t at, const char *pattern, size_t columns) {
    size_t length = strlen(pattern);
    if (listed_columns(pattern, length) == 0) {
        put_blanks(at, at + columns);
        return;
    }
    for (size_t used = 0, i = 0, one = 0; used < columns; i = (i + one) % length) {
        one = static_cast<size_t>(next_char(pattern + i, length - i).bytes);
        used += put_text(at + used, pattern + i, one, columns - used);
    }
}

// Writes a cell's label into the line at the field starting at field. The label runs over
// into the following columns while they are empty, up to the rectangle's last column; returns
// the width of the field it took and sets *next to the column after it.
size_t put_label(const cell *p, int r, int c, int last_col, size_t field, size_t &length,
                 int *next) {
    const char *label = p->label;
    size_t own_width = static_cast<size_t>(width_of(c));
    size_t label_length = listed_columns(label, strlen(label));
    bool repeat = label[0] == '\\' && label[1] != '\0';
    if (repeat) label_length = own_width;

    size_t w = own_width;
    while (w < label_length) {
        int nc = *next;
        if (nc > last_col) {
            label_length = w;
            break;
        }
        cell scratch;
        const cell *neighbour = cell_view(r, nc, scratch);
        if (neighbour != nullptr && ((neighbour->flags & HAS_VALUE) || neighbour->label)) {
            label_length = w;
            break;
        }
        if (!column_is_hidden(nc)) w += static_cast<size_t>(width_of(nc));
        *next = nc + 1;
    }

    size_t start = (p->flags & FLUSH_LEFT) ? field : field + w - label_length;
    if (p->flags & CENTRED)
        start = label_length < own_width ? field + (own_width - label_length) / 2 : field;
    put_blanks(length < field ? length : field, start);
    if (repeat)
        put_repeated(start, label + 1, label_length);
    else
        put_text(start, label, strlen(label), label_length);
    size_t end = start + label_length;
    if (!(p->flags & HAS_VALUE) || w != own_width) {
        put_blanks(end, field + w);
        if (field + w > end) end = field + w;
    }
    if (end > length) length = end;
    return w;
}

// One row of the listing, without its line end; returns the length of its text.
size_t list_row(int r, int first_col, int last_col) {
    char number[NUMBER_AREA];
    size_t field = 0, length = 0;
    start_line();
    for (int c = first_col; c <= last_col;) {
        if (column_is_hidden(c)) {
            c++;
            continue;
        }
        size_t w = static_cast<size_t>(width_of(c));
        int next = c + 1;
        cell scratch;
        const cell *p = cell_view(r, c, scratch);
        if (p != nullptr) {
            cut_line(field);
            put_blanks(line_end, field);
            length = field;
            if (p->flags & HAS_VALUE) {
                if (p->error_kind == NO_ERROR)
                    number_text(p, c, number);
                else
                    snprintf(number, sizeof number, "%s",
                             p->error_kind == ERROR ? "ERROR" : "INVALID");
                if (number[0] != '\0') {
                    size_t n =
                        to_terminal ? listed_columns(number, strlen(number)) : strlen(number);
                    size_t shown = n < w ? w : n;
                    put_blanks(field, field + shown - n);
                    put_text(field + shown - n, number, strlen(number), n);
                    length = field + shown;
                }
            }
            if (p->label != nullptr) w = put_label(p, r, c, last_col, field, length, &next);
        }
        field += w;
        c = next;
    }
    return length;
}

const char *delimiter_text(int style) {
    return table_style_is_tex(style) ? "&" : ":";
}

// A number that names no style writes as the style without a word.
const char *table_suffix(int style) {
    const table_style_def *s = find_table_style(style);
    return (s != nullptr ? s : find_table_style(STYLE_NONE))->suffix;
}

void write_frame_header(FILE *out, const char *title, int first_col, int last_col) {
    fputs("<MIFFile 3.00> # generated by the vela Quillet\n"
          "<Tbls\n"
          " <Tbl \n"
          "  <TblID 1> # This table's ID is 1\n"
          "  <TblFormat \n"
          "   <TblTag `Format A'> # Table Format Catalog\n"
          "  > # end of TblFormat\n",
          out);
    int columns = last_col - first_col + 1;
    fprintf(out, "  <TblNumColumns %d> # Has %d columns\n", columns, columns);
    fprintf(out,
            "  <TblTitleContent\n"
            "   <Para\n"
            "    <PgfTag `TableTitle'> # Forces lookup in Paragraph Format Catalog\n"
            "    <ParaLine\n"
            "     <String `%s'>\n"
            "    > # end of ParaLine\n"
            "   > # end of Para\n"
            "  > # end of TblTitleContent\n"
            "  <TblH # The heading\n"
            "   <Row # The heading row\n",
            title);
    for (int c = first_col; c <= last_col; c++)
        // The heading is the column's letters, so columns past Z are named as on the screen.
        fprintf(out,
                "    <Cell <CellContent <Para # Cell in column \n"
                "       <PgfTag `CellHeading'> # in Paragraph Format Catalog\n"
                "       <ParaLine <String `%s'>>\n"
                "    >>> # end of Cell\n",
                column_name(c));
    fputs("   > # end of Row\n"
          "  > # end of TblH\n"
          "  <TblBody # The body\n",
          out);
}

// The opening of the LaTeX family's tabular: one centred column per sheet column between
// the brackets that open and close ends.
void write_tabular_start(FILE *out, const char *open, int columns, const char *close) {
    fprintf(out, "%% ** %s spreadsheet output\n%s", program_name, open);
    for (int i = 0; i < columns; i++)
        fputc('c', out);
    fputs(close, out);
}

void write_table_header(FILE *out, int style, const char *title, int first_col, int last_col) {
    int columns = last_col - first_col + 1;
    switch (style) {
    case STYLE_TBL:
        fprintf(out, ".\\\" ** %s spreadsheet output \n.TS\n", program_name);
        fprintf(out, "tab(%c);\n", ':');
        for (int i = 0; i < columns; i++)
            fputs(" n", out);
        fputs(".\n", out);
        break;
    case STYLE_LATEX: write_tabular_start(out, "\\begin{tabular}{", columns, "}\n"); break;
    case STYLE_SLATEX: write_tabular_start(out, "!begin<tabular><", columns, ">\n"); break;
    case STYLE_TEX:
        fprintf(out, "{\t%% ** %s spreadsheet output\n\\settabs %d \\columns\n", program_name,
                columns);
        break;
    case STYLE_FRAME: write_frame_header(out, title, first_col, last_col); break;
    default: break;
    }
}

void write_table_trailer(FILE *out, int style) {
    switch (style) {
    case STYLE_TBL:
        fprintf(out, ".TE\n.\\\" ** end of %s spreadsheet output\n", program_name);
        break;
    case STYLE_LATEX:
        fprintf(out, "\\end{tabular}\n%% ** end of %s spreadsheet output\n", program_name);
        break;
    case STYLE_SLATEX:
        fprintf(out, "!end<tabular>\n%% ** end of %s spreadsheet output\n", program_name);
        break;
    case STYLE_TEX: fprintf(out, "}\n%% ** end of %s spreadsheet output\n", program_name); break;
    case STYLE_FRAME:
        fputs("  > # end of TblBody\n"
              " ># end of Tbl\n"
              "> # end of Tbls\n"
              "<TextFlow <Para \n"
              "  <PgfTag Body> \n"
              "  <ParaLine <ATbl 1>> # Reference to table ID 1\n"
              ">>\n",
              out);
        break;
    default: break;
    }
}

// One field of table output: the number (or ERROR, INVALID) and then the label.
void write_table_field(FILE *out, int r, int c, int delimiter) {
    cell scratch;
    const cell *p = cell_view(r, c, scratch);
    if (p == nullptr) return;
    if (p->flags & HAS_VALUE) {
        if (p->error_kind == NO_ERROR) {
            char number[NUMBER_AREA];
            number_text(p, c, number);
            put_table_text(out, number, delimiter);
        } else {
            fprintf(out, "%*s", width_of(c), p->error_kind == ERROR ? "ERROR" : "INVALID");
        }
    }
    if (p->label != nullptr) put_table_text(out, p->label, delimiter);
}

void write_table_row(FILE *out, int style, int r, int first_col, int last_col, bool last_row) {
    const char *delimiter = delimiter_text(style);
    if (style == STYLE_TEX) fputs("\\+", out);
    if (style == STYLE_FRAME) fputs("   <Row # The next body row\n", out);
    for (int c = first_col; c <= last_col; c++) {
        if (style == STYLE_FRAME)
            fputs("    <Cell <CellContent <Para\n"
                  "       <PgfTag `CellBody'> # in Paragraph Format Catalog\n"
                  "       <ParaLine <String `",
                  out);
        write_table_field(out, r, c, delimiter[0]);
        if (style == STYLE_FRAME)
            fputs("'>>\n"
                  "    >>> # end of Cell\n",
                  out);
        else if (c < last_col)
            fputs(delimiter, out);
    }
    if (style == STYLE_LATEX && !last_row) fputs("\\\\", out);
    if (style == STYLE_SLATEX && !last_row) fputs("!!", out);
    if (style == STYLE_TEX) fputs("\\cr", out);
    if (style == STYLE_FRAME) fputs("   > # end of Row\n", out);
    fputc('\n', out);
}

} // namespace

void printfile(const char *name, int first_row, int first_col, int last_row, int last_col) {
    char path[PATH_SIZE];
    bool to_program = false;
    FILE *out = open_listing_output(name, ".asc", path, &to_program);
    if (out == nullptr) return;
    write_listing(out, first_row, first_col, last_row, last_col);
    finish_output(out, to_program, path);
}

void write_listing(FILE *out, int first_row, int first_col, int last_row, int last_col) {
    if (first_row < 0) first_row = 0;
    if (first_col < 0) first_col = 0;
    to_terminal = isatty(fileno(out)) != 0;
    // Rows of a stretch of the table that holds no cell in these columns list as empty lines.
    int band = -1;
    bool band_empty = false;
    std::string bytes;
    for (int r = first_row; r <= last_row; r++) {
        if (row_is_hidden(r)) continue;
        if (r >> TILE_SHIFT != band) {
            band = r >> TILE_SHIFT;
            band_empty = true;
            for (int c = first_col; c <= last_col && band_empty; c++)
                band_empty = table_tile(r, c) == nullptr;
        }
        bytes.clear();
        if (!band_empty) {
            cut_line(list_row(r, first_col, last_col));
            // Neighbouring columns whose bytes lie side by side in the area are copied at once.
            size_t from = 0, to = 0;
            for (size_t at = 0; at < line_end; at++) {
                const column_slot &slot = line_slots[at];
                if (slot.start != to) {
                    bytes.append(line_bytes, from, to - from);
                    from = slot.start;
                    to = slot.start;
                }
                to += slot.length;
            }
            bytes.append(line_bytes, from, to - from);
        }
        bytes += '\n';
        fwrite(bytes.data(), 1, bytes.size(), out);
    }
}

void write_table(const char *name, int first_row, int first_col, int last_row, int last_col) {
    char path[PATH_SIZE];
    bool to_program = false;
    int style = tblstyle;
    FILE *out = open_listing_output(name, table_suffix(style), path, &to_program);
    if (out == nullptr) return;
    if (first_row < 0) first_row = 0;
    if (first_col < 0) first_col = 0;
    const table_style_def *def = find_table_style(style);
    if (def != nullptr && def->delimiter != 0) {
        write_delimited(out, def->delimiter, first_row, first_col, last_row, last_col);
    } else {
        write_table_header(out, style, expand_home(path), first_col, last_col);
        for (int r = first_row; r <= last_row; r++)
            write_table_row(out, style, r, first_col, last_col, r == last_row);
        write_table_trailer(out, style);
    }
    finish_output(out, to_program, path);
}

void put_table_text(FILE *stream, const char *text, int delimiter) {
    if (*text == '\\') text++;
    bool escaping = table_style_is_tex(tblstyle);
    for (; *text != '\0'; text++) {
        if (escaping && (*text == delimiter || strchr("#$%{}[]&", *text) != nullptr))
            fputc('\\', stream);
        fputc(*text, stream);
    }
}
