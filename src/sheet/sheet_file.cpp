// The frame of reading and saving a sheet in any form: the name rules, the questions, the
// messages, the current file and the modified mark, and the permission a data file being read
// needs before a line of it writes a file or runs a program.
#include "sheet/sheet_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "eval/depend.h"
#include "io/datafile.h"
#include "io/files.h"
#include "io/office_sheet.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/journal.h"
#include "model/progress.h"
#include "model/text_width.h"
#include "recalc/recalc.h"
#include "sheet/filekind.h"
#include "sheet/parse.h"

namespace {

// Files that read files that read files...: a file that reads itself must end somewhere.
const int max_nested_reads = 16;

// What the user allowed the data file being read: the command of the line being run (asked
// once, however many of its parts need it), or every such command of this file. Each read
// starts afresh; a file it reads in turn asks for its own commands.
struct read_permission {
    bool line_decided; // the line being run has been asked about
    bool line_allowed;
    bool all_allowed;
    char file[PATH_SIZE];
    const char *line; // the line being run, which the question shows
};
struct frame_state {
    read_permission permission = {false, false, false, "", nullptr};
};
frame_state work;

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

// A line of the data file being read, performed as a command: its parse error names the file
// and the line, and what it may do is asked afresh.
void run_file_line(const char *line, long number) {
    line_origin enclosing = parse_origin;
    parse_origin = line_origin{work.permission.file, number};
    work.permission.line_decided = false;
    work.permission.line = line;
    parse_text(line);
    work.permission.line = nullptr;
    parse_origin = enclosing;
}

} // namespace

int write_sheet_file(const char *name, int first_row, int first_col, int last_row, int last_col,
                     sheet_writer write_body) {
    char given[PATH_SIZE];
    snprintf(given, sizeof given, "%s", name[0] == '\0' ? current_file : name);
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
    forget_overlong_line();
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
        journal_saved();
    }
    if (!to_program) show_status("File \"%s\" written.", given);
    // A line too long to be read back would lose that cell on the next get: say so.
    int overlong_row, overlong_col;
    if (overlong_line(&overlong_row, &overlong_col))
        show_message("Written, but the line of cell %s%d is too long to be read back",
                     column_name(overlong_col), overlong_row);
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
    work.permission = read_permission{false, false, false, "", nullptr};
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
    // A get inside a file being read replaces the sheet but not the name it is saved under.
    if (mode == read_mode::replace && reading_file == 0) {
        snprintf(current_file, sizeof current_file, "%s", expanded);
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
    const char *line = work.permission.line != nullptr ? work.permission.line : "";
    for (const char *p = line; *p != '\0' && *p != '\n' && *p != '\r'; p++) {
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
    read_sheet_file(name, mode, read_data_body);
}

int write_data_file(const char *name, int first_row, int first_col, int last_row, int last_col) {
    if (!allowed_while_reading()) return -1;
    return write_sheet_file(name, first_row, first_col, last_row, last_col, write_data);
}

namespace {

bool run_office_line(const char *line) {
    parse_text(line);
    return !last_line_failed;
}

} // namespace

void read_office_body(FILE *in) {
    place_office_sheet(in, run_office_line);
}

void read_data_body(FILE *in) {
    read_data_lines(in, run_file_line);
}

void read_sheet_file(const char *name, read_mode mode, sheet_reader read_body) {
    // Lines that define names must not label the cells beside them a second time.
    int saved_autolabel = autolabel;
    autolabel = 0;
    read_sheet(name, mode, read_body);
    autolabel = saved_autolabel;
}

void reset_sheet_file() {
    work = frame_state{};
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
    if (!journal_modified()) return false;
    reply answer = ask_to_save(suffix);
    if (answer == reply::yes && current_file[0] != '\0')
        return write_file(current_file, 0, 0, max_used_row, max_used_col) < 0;
    return answer != reply::no;
}
