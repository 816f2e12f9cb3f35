// Data files: a saved sheet is the list of commands that rebuild it. Writing produces those
// lines in a fixed order; reading feeds each line of a file through the parser, as if typed.
#include "io/datafile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "edit/decompile.h"
#include "eval/recalc.h"
#include "io/filekind.h"
#include "io/files.h"
#include "io/lines.h"
#include "lang/lexer.h"
#include "lang/parse.h"
#include "model/alloc.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"
#include "model/options.h"
#include "model/progress.h"
#include "model/table_style.h"
#include "model/text_width.h"

namespace {

// Files that read files that read files...: a file that reads itself must end somewhere.
const int max_nested_reads = 16;

// What the user allowed the data file being read: the command of the line being run (it may
// ask several times, as a put does for the command and for its output), or every such command
// of this file. Each read starts afresh; a file it reads in turn asks for its own commands.
struct read_permission {
    bool line_decided; // the line being run has been asked about
    bool line_allowed;
    bool all_allowed;
    char file[PATH_SIZE];
};
// What the reader and the writer keep while they work.
struct datafile_state {
    read_permission permission = {false, false, false, ""};
    // The first cell of the last write whose line is longer than a read takes; -1 when none.
    int overlong_row = -1, overlong_col = -1;
};
datafile_state work;

// A cell's line is written whole, however long it prints (a formula can print far longer than
// it was typed). Only a line past the reader's limit is noted, for the writer to report.
void write_line(FILE *out, bool (*edit_line)(int, int), int row, int column) {
    std::string line = cell_line_text(edit_line, row, column);
    if (line.size() > MAX_LINE_LENGTH && work.overlong_row < 0) {
        work.overlong_row = row;
        work.overlong_col = column;
    }
    fprintf(out, "%s\n", line.c_str());
}

// The lines of one cell. A string formula is written even when its current result is no text
// at all, or the formula would be lost.
void write_cell(FILE *out, cell *c, int row, int column) {
    if (c->label != nullptr || ((c->flags & STRING_FORMULA) && c->expression != nullptr))
        write_line(out, edit_text_line, row, column);
    if (c->flags & HAS_VALUE) write_line(out, edit_value_line, row, column);
    if (cell_format(c) != nullptr) write_line(out, edit_format_line, row, column);
    if (c->flags & LOCKED) fprintf(out, "lock %s%d\n", column_name(column), row);
}

void empty_cell_record(cell *c) {
    free_expression(c->expression);
    if (c->label != nullptr) velaxfree(c->label);
    set_cell_format(c, nullptr);
    c->expression = nullptr;
    c->label = nullptr;
    c->flags = 0;
    c->next_free = free_cells;
    free_cells = c;
}

// Where a file name read by get or merge points: "*name" is in the macro directory, an
// empty name is the current file. False when the path does not fit: a name cut short would
// be some other file.
bool read_path(const char *name, char *path, size_t size) {
    int length;
    if (name[0] == '*' && macro_dir != nullptr)
        length = snprintf(path, size, "%s/%s", macro_dir, name + 1);
    else
        length = snprintf(path, size, "%s", name[0] == '\0' ? current_file : name);
    return length < static_cast<int>(size) - 1;
}

// Feeds every line of the file to the parser; comment lines are skipped, and so is a line
// too long to be run whole or holding a NUL byte. How far the read has come is where the file
// stands.
void parse_lines(FILE *in) {
    std::string line;
    line_origin enclosing = parse_origin;
    parse_origin = line_origin{work.permission.file, 0};
    for (;;) {
        line_read got = read_command_line(in, line);
        if (got == LINE_END_OF_INPUT) break;
        parse_origin.line++;
        if (progress_due()) progress_report(ftell(in));
        work.permission.line_decided = false;
        if (got == LINE_TOO_LONG)
            show_message("Line too long");
        else if (line[0] == '#')
            continue;
        else if (got == LINE_WITH_NUL)
            show_message("%s", NUL_LINE_MESSAGE);
        else
            parse_text(line.c_str());
    }
    parse_origin = enclosing;
}

// The locked cells of the used sheet, in table order.
std::vector<cell *> locked_cells() {
    std::vector<cell *> found;
    for_each_record(0, 0, max_used_row, max_used_col, [&found](cell *p) {
        if (p->flags & LOCKED) found.push_back(p);
    });
    return found;
}

// Recalculation passes locked cells by, so that they keep their last result; but a file holds
// only the formulas, which are not evaluated while it is read. The formulas that the read
// locked get their first result together with the rest of the sheet and are locked again;
// cells that were locked before the read keep theirs.
void recalc_after_read(const std::vector<cell *> &locked_before) {
    std::vector<cell *> unlocked;
    for (cell *p : locked_cells())
        if (p->expression != nullptr &&
            !std::binary_search(locked_before.begin(), locked_before.end(), p)) {
            p->flags &= ~LOCKED;
            unlocked.push_back(p);
        }
    recalc_all();
    for (cell *p : unlocked)
        p->flags |= LOCKED;
}

} // namespace

void read_data_lines(FILE *in) {
    parse_lines(in);
}

void write_options_line(FILE *out) {
    char line[256];
    size_t n = 0;
    auto add = [&](const char *format, auto... args) {
        if (n < sizeof line) n += snprintf(line + n, sizeof line - n, format, args...);
    };
    for (size_t i = 0; i < option_count; i++) {
        const option_def &o = option_table[i];
        if (!o.saved) continue;
        switch (o.kind) {
        case option_kind::toggle:
            if (option_is_on(o) != (o.initial != o.off))
                add(" %s%s", option_is_on(o) ? "" : "!", o.word);
            break;
        case option_kind::choice:
            if (option_value(o) == o.on && o.on != o.initial) add(" %s", o.word);
            break;
        case option_kind::number: {
            int value = static_cast<int>(option_value(o));
            if (value == o.initial) break;
            if (o.style_words) {
                // A number that names no style is saved as the style without a word.
                const table_style_def *style = find_table_style(value);
                add(" %s = %s", o.word, style != nullptr ? style->word : "0");
            } else {
                add(" %s = %d", o.word, value);
            }
            break;
        }
        }
    }
    if (n > 0) fprintf(out, "set%s\n", line);
}

void write_data(FILE *out, int first_row, int first_col, int last_row, int last_col) {
    fputs("# This data file was generated by the Quillet.\n", out);
    fputs("# You almost certainly shouldn't edit it.\n\n", out);
    write_options_line(out);
    for (int c = 0; c < table_cols; c++)
        if (column_width[c] != DEFAULT_COLUMN_WIDTH ||
            column_precision[c] != DEFAULT_COLUMN_PRECISION ||
            column_format_kind[c] != DEFAULT_COLUMN_KIND)
            fprintf(out, "format %s %d %d %d\n", column_name(c), column_width[c],
                    column_precision[c], column_format_kind[c]);
    for (int c = first_col; c <= last_col && c < table_cols; c++)
        if (c >= 0 && column_hidden[c]) fprintf(out, "hide %s\n", column_name(c));
    for (int r = first_row; r <= last_row && r < table_rows; r++)
        if (r >= 0 && row_hidden[r]) fprintf(out, "hide %d\n", r);
    write_names(out);
    if (macro_dir != nullptr) fprintf(out, "mdir \"%s\"\n", macro_dir);
    for_each_cell_view(first_row, first_col, last_row, last_col, [out, first_row](const cell *p) {
        if (progress_due()) progress_report(p->row() - first_row);
        // A cell that holds only a number (a bare one among them) is its let line; it is written
        // as the decompiler would write it, without a record made for it.
        if ((p->flags & (HAS_VALUE | STRING_FORMULA | LOCKED)) == HAS_VALUE &&
            p->label == nullptr && p->expression == nullptr && cell_format(p) == nullptr) {
            char number[64];
            exact_number_text(number, sizeof number, p->value);
            fprintf(out, "let %s = %s\n", cell_name(p->row(), p->column()), number);
            return;
        }
        write_cell(out, cell_at(p->row(), p->column()), p->row(), p->column());
    });
    if (rndinfinity) fputs("set rndinfinity\n", out);
    fprintf(out, "goto %s\n", cell_name(cursor_row, cursor_col));
}

int write_data_file(const char *name, int first_row, int first_col, int last_row, int last_col) {
    return write_sheet_file(name, first_row, first_col, last_row, last_col, write_data);
}

int write_sheet_file(const char *name, int first_row, int first_col, int last_row, int last_col,
                     sheet_writer write_body) {
    char given[PATH_SIZE];
    snprintf(given, sizeof given, "%s", name[0] == '\0' ? current_file : name);
    if (!allowed_while_reading()) return -1;
    bool to_program;
    FILE *out = open_output(given, &to_program);
    if (out == nullptr) {
        show_message("Can't create file \"%s\"", expand_home(given));
        return -1;
    }
    // Progress counts the rows of the range written.
    progress_begin(static_cast<long long>(last_row) - first_row + 1, "Writing \"%s\"", given);
    // Only a data file's body notes an overlong line: what an earlier save noted is not this
    // save's to tell.
    work.overlong_row = work.overlong_col = -1;
    write_body(out, first_row, first_col, last_row, last_col);
    progress_end();
    if (close_output(out, to_program) != 0) {
        show_message("Can't write file \"%s\": %s%s", expand_home(given), strerror(errno),
                     close_failure_note());
        return -1;
    }
    // A put of a file being read saves a copy: the sheet keeps the name it is saved under.
    if (!to_program && reading_file == 0) {
        snprintf(current_file, sizeof current_file, "%s", given);
        sheet_modified = 0;
        journal_saved();
    }
    if (!to_program) show_status("File \"%s\" written.", given);
    // A line too long to be read back would lose that cell on the next get: say so.
    if (work.overlong_row >= 0)
        show_message("Written, but the line of cell %s%d is too long to be read back",
                     column_name(work.overlong_col), work.overlong_row);
    return 0;
}

namespace {

// The read itself; autolabel is off throughout.
void read_sheet(const char *name, read_mode mode, sheet_reader read_body) {
    char path[PATH_SIZE];
    bool fits = read_path(name, path, sizeof path);
    char expanded[PATH_SIZE];
    snprintf(expanded, sizeof expanded, "%s", expand_home(path));
    if (!fits || strlen(expanded) >= PATH_SIZE - 1) {
        show_message("Can't read file \"%s\"", expanded);
        return;
    }
    // Reading the current file again does not ask about the changes it would drop.
    if (mode == read_mode::replace && strcmp(path, current_file) != 0 &&
        strcmp(expanded, current_file) != 0 && check_modified(" first"))
        return;
    if (reading_file >= max_nested_reads) {
        show_message("Files nested too deeply, can't read \"%s\"", expanded);
        return;
    }
    // The sheet is replaced only by something that can be read to its end: a file or a pipe,
    // not a directory, nor a device that may never end.
    FILE *in = fopen(expanded, "re");
    struct stat st;
    if (in != nullptr &&
        (fstat(fileno(in), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)))) {
        fclose(in);
        in = nullptr;
    }
    if (in == nullptr) {
        show_message("Can't read file \"%s\"", expanded);
        return;
    }
    if (mode == read_mode::replace) {
        // Another sheet comes in: the history of this one ends.
        journal_forget();
        erase_sheet();
    }
    std::vector<cell *> locked_before = locked_cells();
    std::sort(locked_before.begin(), locked_before.end());
    read_permission enclosing = work.permission;
    work.permission = read_permission{false, false, false, ""};
    snprintf(work.permission.file, sizeof work.permission.file, "%s", expanded);
    journal_note_everything();
    reading_file++;
    // Progress is the share of the file read; a pipe has no size, so its read shows none.
    progress_begin(S_ISREG(st.st_mode) ? st.st_size : 0, "Reading \"%s\"", expanded);
    read_body(in);
    progress_end();
    reading_file--;
    work.permission = enclosing;
    fclose(in);
    edit_pos = -1;
    sheet_modified++;
    // A get inside a file being read replaces the sheet but not the name it is saved under.
    if (mode == read_mode::replace && reading_file == 0) {
        snprintf(current_file, sizeof current_file, "%s", expanded);
        sheet_modified = 0;
        journal_saved();
    }
    recalc_after_read(locked_before);
    // A file whose last save was cut short may be cut itself: the user learns where its old
    // text is before saving over it.
    char backup[PATH_SIZE];
    if (S_ISREG(st.st_mode) && interrupted_save(expanded, backup, sizeof backup))
        show_message("The last save of \"%s\" was interrupted: its old contents are in \"%s\"",
                     expanded, backup);
}

// Text as the question shows it, cut to `columns` columns in its middle, where "…" stands for
// what is left out: the end of a command says what it does to whom.
std::string cut_in_middle(const std::string &text, int columns) {
    std::string shown;
    append_terminal_text(shown, text.data(), text.size());
    int total = text_columns(shown.data(), shown.size());
    if (total <= columns) return shown;
    int head_room = (columns - 1) / 2, tail_room = columns - 1 - head_room;
    size_t head = bytes_in_columns(shown.data(), shown.size(), head_room, nullptr);
    size_t tail = head;
    int left = text_columns(shown.data() + tail, shown.size() - tail);
    while (left > tail_room) {
        text_char c = next_char(shown.data() + tail, shown.size() - tail);
        left -= char_width(c);
        tail += static_cast<size_t>(c.bytes);
    }
    return shown.substr(0, head) + "\xe2\x80\xa6" + shown.substr(tail);
}

// The question before a command of a file being read writes a file, runs a program or turns on
// external functions. It shows the whole line, its runs of blanks as one (blanks could push the
// real command out of sight), and fits the top line and the message line below it: a long line
// is cut in its middle.
std::string permission_question() {
    std::string command;
    for (const char *p = lexer_text; *p != '\0' && *p != '\n' && *p != '\r'; p++) {
        bool blank = *p == ' ' || *p == '\t';
        if (blank && (command.empty() || command.back() == ' ')) continue;
        command += blank ? ' ' : *p;
    }
    if (!command.empty() && command.back() == ' ') command.pop_back();
    std::string file = cut_in_middle(work.permission.file, 40);
    const std::string before = "File \"" + file + "\" wants to run: ";
    const std::string after = "  Allow? (y = this one, a = all of this file, n = no)";
    int room = 2 * (screen_cols() - 1) - text_columns(before.c_str()) - text_columns(after.c_str());
    return before + cut_in_middle(command, room < 20 ? 20 : room) + after;
}

} // namespace

void read_data_file(const char *name, read_mode mode) {
    read_sheet_file(name, mode, read_data_lines);
}

void read_sheet_file(const char *name, read_mode mode, sheet_reader read_body) {
    // Lines that define names must not label the cells beside them a second time.
    int saved_autolabel = autolabel;
    autolabel = 0;
    read_sheet(name, mode, read_body);
    autolabel = saved_autolabel;
}

void erase_sheet() {
    journal_note_everything();
    // Every column and row comes back to its fresh state, not just the used ones, so that a
    // sheet read in its place looks as it was saved.
    for (int c = 0; c < table_cols; c++) {
        column_width[c] = DEFAULT_COLUMN_WIDTH;
        column_precision[c] = DEFAULT_COLUMN_PRECISION;
        column_format_kind[c] = DEFAULT_COLUMN_KIND;
        column_hidden[c] = 0;
    }
    for (int r = 0; r < table_rows; r++)
        row_hidden[r] = 0;
    delete_all_names();
    // Cells removed from the old sheet must not be pulled back into the new one.
    recycle_deleted_cells();
    // Bare numbers go with the tiles.
    for_each_record(0, 0, max_used_row, max_used_col, [](cell *p) {
        unlink_cell(p->row(), p->column());
        empty_cell_record(p);
    });
    release_table_storage();
    max_used_row = 0;
    max_used_col = 0;
    full_redraw++;
}

void reset_datafile() {
    work = datafile_state{};
}

bool allowed_while_reading() {
    if (reading_file == 0 || work.permission.all_allowed) return true;
    if (!work.permission.line_decided) {
        reply answer = ask_this_or_all(permission_question().c_str());
        work.permission.all_allowed = answer == reply::all;
        work.permission.line_allowed = answer == reply::yes || answer == reply::all;
        work.permission.line_decided = true;
    }
    if (!work.permission.line_allowed)
        show_message("Refused while reading \"%s\"", work.permission.file);
    return work.permission.line_allowed;
}

reply ask_to_save(const char *suffix) {
    if (current_file[0] == '\0')
        return ask_yes_no("Do you want a chance to save the data? ") == reply::no ? reply::no
                                                                                  : reply::yes;
    char question[PATH_SIZE + 100];
    snprintf(question, sizeof question, "File \"%s\" is modified, save%s? ", current_file, suffix);
    return ask_yes_no(question);
}

bool check_modified(const char *suffix) {
    if (sheet_modified == 0) return false;
    reply answer = ask_to_save(suffix);
    if (answer == reply::yes && current_file[0] != '\0')
        return write_file(current_file, 0, 0, max_used_row, max_used_col) < 0;
    return answer != reply::no;
}
