// The journal: steps of changes, the two stacks of undo and redo, and the one table that says,
// for every kind of change, how it is taken back, when it changed nothing, what it holds and
// how that is given back.
//
// The life of a step, with the function that takes it from one state to the next:
//
//                journal_begin (outermost): start_step
//   (no step) ----------------------------------------> [open, recording] -----+ journal_cell,
//     ^  ^                                                |   |   |   ^        | journal_slot,
//     |  |  journal_end, nothing changed: finish_step,    |   |   |   +--------+ journal_shift,
//     |  +--------------- unmake_records, release_step ---+   |   |     add      journal_lines,
//     |                                                       |   |              journal_names
//     |                                 add past undomemory:  |   |
//     |   journal_end:        [given up] <- give_up_open_step +   | journal_end, changed:
//     +-- end_given_up_step -- (its taken-out records wait        | finish_step, drop_redo
//         (orphans let_go,      in orphans; nothing is written)   v
//          "Too big to undo")                             [on the undo stack]
//                                                           |             ^
//                        journal_undo: take_newest,         |             | journal_redo:
//                        take_back (it records the step     v             | take_newest,
//                        that gives the change again)     [on the redo stack]  take_back
//
//   A kept step leaves the history for good (release_step(s, true), whose records let_go frees)
//   when keep_within_limit drops the oldest, drop_redo a step that can no longer be redone, and
//   journal_forget (a sheet read in place of this one) everything, the open step with it.
#include "model/journal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <strings.h>
#include <vector>

#include "model/alloc.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "model/options.h"

namespace {

// The contents of a record: what a contents change gives back.
struct cell_image {
    double value;
    char *label;
    expr_node *expression;
    char *format;
    uint16_t flags;
    error_code error_kind;
};

// The flags that belong to the contents; the others are marks of the screen, the
// recalculation, the lists and the journal.
constexpr uint16_t CONTENT_FLAGS = HAS_VALUE | STRING_FORMULA | FLUSH_LEFT | LOCKED | CENTRED;

struct column_attributes {
    int width, precision, kind;
    char hidden;
};

// The attributes of rows (hidden flags, kept as runs: almost all are 0) or of columns.
struct lines_image {
    bool rows;
    int first, last;
    std::vector<std::pair<char, int>> row_runs;
    std::vector<column_attributes> columns;
};

struct settings_image {
    std::vector<double> options;
    char *macro_dir; // owned copy, or null
};

enum class change_kind : uint8_t { contents, slot, shift, lines, names, settings };

struct change {
    change_kind kind;
    union {
        struct {
            cell *record;
            cell_image image;
        } contents;
        struct {
            int row, column;
            cell *before, *after;
            uint16_t before_flags; // the flags of before as it left the table
        } slot;
        struct {
            bool rows;
            int first, last, n;
            int used_row, used_col; // the used area as the shift found it
        } shift;
        lines_image *lines;
        named_range *names; // a copy of the list as it was
        settings_image *settings;
    };
};

struct step {
    std::vector<change> changes;
    std::string description;
    long id = 0;
    int cursor_before[2] = {0, 0}, cursor_after[2] = {0, 0};
    int used_before[2] = {0, 0}, used_after[2] = {0, 0};
    size_t bytes = 0;
};

struct journal_state {
    int depth = 0;
    bool recording = false;
    step open;
    // The options and macro directory as the open step found them.
    settings_image *settings_at_start = nullptr;
    std::deque<step> undo;
    std::vector<step> redo;
    size_t bytes = 0;
    long next_id = 1;
    long base_id = 0;  // the state below the oldest step kept
    long saved_id = 0; // the state last saved, or -1 when none kept
    bool told_full = false;
    // The memory the open step holds, and whether it outgrew the history's bound: it is then
    // no longer written down, and what it took out of the table waits in orphans until it
    // ends, to be let go (the command may still hold those records while it runs).
    size_t open_bytes = 0;
    bool too_big = false;
    std::vector<cell *> orphans;
    bool taking_back = false;    // an undo or redo records the step that gives it again
    bool relist_deleted = false; // a record put back may still be on the deleted-cell list
    bool names_taken = false;    // the open step holds the names as they were
    std::string last_description;
    // What the undo or redo under way reaches, made afresh by each and noted when it ends.
    struct reach_lists {
        std::vector<int> rows, columns;
        bool structure = false;
        std::vector<journal_move> moves;
        std::vector<journal_spot> spots;
        std::vector<cell *> records;
    } reach;
    // The changes the recalculation has not read yet (journal_changes_since), with the reach of
    // each undo or redo among them that shifted lines.
    struct change_log {
        bool everything = false;
        std::vector<noted_change> list;
        std::vector<reach_lists> restored;
    } log;
};

// Never destroyed: what the history holds stays reachable until the process ends.
journal_state &j = *new journal_state;

size_t limit() {
    return static_cast<size_t>(undo_memory > 0 ? undo_memory : 1) << 20;
}

bool in_its_slot(const cell *c) {
    return cell_if_any(c->row(), c->column()) == c;
}

// ---- images ----

cell_image image_of(const cell *c) {
    cell_image m;
    m.value = c->value;
    m.label = c->label != nullptr ? velaxstrdup(c->label) : nullptr;
    m.expression = clone_expression(c->expression);
    const char *format = cell_format(c);
    m.format = format != nullptr ? velaxstrdup(format) : nullptr;
    m.flags = c->flags & CONTENT_FLAGS;
    m.error_kind = c->error_kind;
    return m;
}

void free_image(cell_image &m) {
    if (m.label != nullptr) velaxfree(m.label);
    free_expression(m.expression);
    if (m.format != nullptr) velaxfree(m.format);
    m.label = m.format = nullptr;
    m.expression = nullptr;
}

bool same_text(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return a == b;
    return strcmp(a, b) == 0;
}

bool image_matches(const cell_image &m, const cell *c) {
    if ((c->flags & CONTENT_FLAGS) != m.flags || !same_text(m.label, c->label) ||
        !same_text(m.format, cell_format(c)) || !same_expression(m.expression, c->expression))
        return false;
    // A formula's value is its result, not its contents.
    if (c->expression != nullptr) return true;
    return std::memcmp(&m.value, &c->value, sizeof m.value) == 0 && m.error_kind == c->error_kind;
}

bool record_is_empty(const cell *c) {
    return (c->flags & CONTENT_FLAGS) == 0 && c->label == nullptr && c->expression == nullptr &&
           cell_format(c) == nullptr;
}

// A record leaves the history for good: back to the free list, unless the deleted-cell list
// still holds it (it is recycled from there).
void let_go(cell *c) {
    if (in_its_slot(c)) {
        c->flags &= ~IN_HISTORY;
        return;
    }
    if (!(c->flags & IN_HISTORY)) return;
    c->flags &= ~IN_HISTORY;
    // Still on the deleted-cell list: it is recycled from there.
    if ((c->flags & ON_DELETE_LIST) && !(c->flags & OFF_DELETE_LIST)) return;
    free_record(c);
}

// ---- the changes the recalculation reads ----

void note_everything() {
    j.log.everything = true;
    j.log.list.clear();
    j.log.restored.clear();
}

// A list this long costs the recalculation more than looking at every formula again.
bool log_full() {
    size_t n = j.log.list.size();
    int64_t used = int64_t{max_used_row + 1} * (max_used_col + 1);
    return n >= (size_t{1} << 18) || (n > 4096 && static_cast<int64_t>(n) * 4 > used);
}

// An undo or redo brings its own account of what it did (the reach), which the index follows
// to the sheet as the undo left it: whatever comes after it, or records of it that may have
// gone since, make everything count as changed.
void note(const noted_change &ch) {
    if (j.log.everything || j.taking_back) return;
    if (!j.log.restored.empty() || log_full()) {
        note_everything();
        return;
    }
    // A command reports a cell once for each field it writes.
    if (!j.log.list.empty()) {
        const noted_change &last = j.log.list.back();
        if (last.kind == ch.kind && last.rows == ch.rows && last.row == ch.row &&
            last.column == ch.column && ch.kind == change_kind_noted::contents)
            return;
    }
    j.log.list.push_back(ch);
}

void note_contents(int row, int column) {
    recalc_pending++;
    sheet_modified++;
    note(noted_change{change_kind_noted::contents, false, row, column});
}

// After an undo or redo: the positions it reached, or its reach when it shifted lines.
void note_taken_back() {
    if (j.reach.structure) {
        note_everything();
    } else if (!j.reach.moves.empty()) {
        if (j.log.everything || !j.log.restored.empty()) {
            note_everything();
            return;
        }
        j.log.list.push_back(noted_change{change_kind_noted::restored, false,
                                          static_cast<int>(j.log.restored.size()), 0});
        j.log.restored.push_back(std::move(j.reach));
    } else {
        for (size_t i = 0; i < j.reach.rows.size(); i++)
            note(noted_change{change_kind_noted::contents, false, j.reach.rows[i],
                              j.reach.columns[i]});
    }
    j.reach = journal_state::reach_lists{};
}

void note_reach(int row, int column) {
    j.reach.rows.push_back(row);
    j.reach.columns.push_back(column);
}

settings_image *current_settings() {
    auto *s = new settings_image;
    s->options.reserve(option_count);
    for (size_t i = 0; i < option_count; i++)
        s->options.push_back(option_value(option_table[i]));
    s->macro_dir = macro_dir != nullptr ? velaxstrdup(macro_dir) : nullptr;
    return s;
}

void free_settings(settings_image *s) {
    if (s == nullptr) return;
    if (s->macro_dir != nullptr) velaxfree(s->macro_dir);
    delete s;
}

bool settings_match(const settings_image *s) {
    for (size_t i = 0; i < option_count; i++) {
        double now = option_value(option_table[i]);
        if (std::memcmp(&now, &s->options[i], sizeof now) != 0) return false;
    }
    return same_text(s->macro_dir, macro_dir);
}

void capture_lines(lines_image &m) {
    if (m.rows) {
        m.row_runs.clear();
        for (int r = m.first; r <= m.last; r++) {
            char h = row_hidden[r];
            if (!m.row_runs.empty() && m.row_runs.back().first == h)
                m.row_runs.back().second++;
            else
                m.row_runs.emplace_back(h, 1);
        }
    } else {
        m.columns.clear();
        for (int c = m.first; c <= m.last; c++)
            m.columns.push_back(column_attributes{column_width[c], column_precision[c],
                                                  column_format_kind[c], column_hidden[c]});
    }
}

bool lines_match(const lines_image &m) {
    lines_image now{m.rows, m.first, m.last, {}, {}};
    capture_lines(now);
    if (m.rows) return now.row_runs == m.row_runs;
    if (now.columns.size() != m.columns.size()) return false;
    for (size_t i = 0; i < m.columns.size(); i++) {
        const column_attributes &a = m.columns[i], &b = now.columns[i];
        if (a.width != b.width || a.precision != b.precision || a.kind != b.kind ||
            a.hidden != b.hidden)
            return false;
    }
    return true;
}

// ---- the kinds of change ----

// Takes the change back through the recording operations, so that the step being recorded
// gets the change that gives it again.
void take_back_contents(change &ch) {
    cell *c = ch.contents.record;
    cell_image &m = ch.contents.image;
    journal_cell(c);
    if (c->label != nullptr) velaxfree(c->label);
    free_expression(c->expression);
    c->value = m.value;
    c->label = m.label;
    c->expression = m.expression;
    set_cell_format(c, m.format);
    c->error_kind = m.error_kind;
    c->flags = static_cast<uint16_t>((c->flags & ~CONTENT_FLAGS) | m.flags | CHANGED);
    m.label = m.format = nullptr;
    m.expression = nullptr;
    note_reach(c->row(), c->column());
}

void take_back_slot(change &ch) {
    int row = ch.slot.row, column = ch.slot.column;
    cell *back = ch.slot.before;
    if (back != nullptr) {
        // One still on the deleted-cell list comes off it below; one the recycling passed over
        // is on no list.
        bool listed = (back->flags & ON_DELETE_LIST) && !(back->flags & OFF_DELETE_LIST);
        // Its contents' flags as it left; the marks of the recalculation start afresh (the
        // position is reported changed, which marks it).
        back->flags = static_cast<uint16_t>((back->flags & JOURNALED) |
                                            (ch.slot.before_flags & CONTENT_FLAGS) | CHANGED);
        if (listed) {
            back->flags |= ON_DELETE_LIST;
            j.relist_deleted = true;
        }
    }
    place_record(row, column, back);
    note_reach(row, column);
}

// Empties the slots of rows (columns) from .. to that a shift back will move records onto: a
// record made there outside any step (an empty one, made by a look at the cell) would
// otherwise be overwritten. It goes with the step being recorded, so nothing is lost.
void clear_landing(bool rows, int from, int to) {
    if (from > to) return;
    int r1 = rows ? from : 0, r2 = rows ? to : MAX_ROWS - 1;
    int c1 = rows ? 0 : from, c2 = rows ? MAX_COLS - 1 : to;
    for_each_cell(r1, c1, r2, c2, [](cell *p) { place_record(p->row(), p->column(), nullptr); });
}

void take_back_shift(change &ch) {
    int first = ch.shift.first, last = ch.shift.last, n = ch.shift.n;
    // The used area is put back only at the end of the step; the shift and the landing must
    // reach as far as the records did when the shift was made.
    if (max_used_row < ch.shift.used_row) max_used_row = ch.shift.used_row;
    if (max_used_col < ch.shift.used_col) max_used_col = ch.shift.used_col;
    // The records of first + n .. last + n go back to first .. last; the lines of that range
    // that none of them comes from must be empty.
    if (n > 0)
        clear_landing(ch.shift.rows, first, std::min(last, first + n - 1));
    else
        clear_landing(ch.shift.rows, std::max(first, last + n + 1), last);
    if (ch.shift.rows)
        shift_rows(ch.shift.first + ch.shift.n, ch.shift.last + ch.shift.n, -ch.shift.n);
    else
        shift_columns(ch.shift.first + ch.shift.n, ch.shift.last + ch.shift.n, -ch.shift.n);
}

void take_back_lines(change &ch) {
    const lines_image &m = *ch.lines;
    journal_lines(m.rows, m.first, m.last);
    if (m.rows) {
        int r = m.first;
        for (const auto &run : m.row_runs)
            for (int k = 0; k < run.second; k++)
                row_hidden[r++] = run.first;
    } else {
        int c = m.first;
        for (const column_attributes &a : m.columns) {
            column_width[c] = a.width;
            column_precision[c] = a.precision;
            column_format_kind[c] = a.kind;
            column_hidden[c++] = a.hidden;
        }
    }
}

void take_back_names(change &ch) {
    replace_name_list(ch.names);
    ch.names = nullptr;
    j.reach.structure = true;
}

void take_back_settings(change &ch) {
    const settings_image &s = *ch.settings;
    for (size_t i = 0; i < option_count; i++)
        set_option_value(option_table[i], s.options[i]);
    set_macro_dir(s.macro_dir);
    ch.settings->macro_dir = nullptr;
    j.reach.structure = true;
    full_redraw++;
}

bool contents_unchanged(const change &ch) {
    return !in_its_slot(ch.contents.record) || image_matches(ch.contents.image, ch.contents.record);
}

bool slot_unchanged(const change &ch) {
    return ch.slot.before == nullptr && ch.slot.after != nullptr && record_is_empty(ch.slot.after);
}

bool never_unchanged(const change &) {
    return false;
}

bool lines_unchanged(const change &ch) {
    return lines_match(*ch.lines);
}

bool names_unchanged(const change &ch) {
    return same_name_list(ch.names);
}

// for_good: the step leaves the history; otherwise it was just taken back and what it held now
// belongs to the step that gives it again.
void release_contents(change &ch, bool) {
    free_image(ch.contents.image);
}

void release_slot(change &ch, bool for_good) {
    if (for_good && ch.slot.before != nullptr) let_go(ch.slot.before);
}

void release_nothing(change &, bool) {}

void release_lines(change &ch, bool) {
    delete ch.lines;
}

void release_names(change &ch, bool) {
    free_name_list(ch.names);
}

void release_settings(change &ch, bool) {
    free_settings(ch.settings);
}

size_t contents_bytes(const change &ch) {
    const cell_image &m = ch.contents.image;
    return (m.label != nullptr ? strlen(m.label) + 1 : 0) + expression_bytes(m.expression) +
           (m.format != nullptr ? strlen(m.format) + 1 : 0);
}

size_t slot_bytes(const change &ch) {
    return ch.slot.before != nullptr ? sizeof(cell) : 0;
}

size_t no_bytes(const change &) {
    return 0;
}

size_t lines_bytes(const change &ch) {
    return sizeof(lines_image) + ch.lines->row_runs.size() * sizeof(std::pair<char, int>) +
           ch.lines->columns.size() * sizeof(column_attributes);
}

size_t names_bytes(const change &ch) {
    return name_list_bytes(ch.names);
}

size_t settings_bytes(const change &ch) {
    return sizeof(settings_image) + ch.settings->options.size() * sizeof(double);
}

struct kind_row {
    change_kind kind;
    void (*take_back)(change &);
    bool (*unchanged)(const change &);
    void (*release)(change &, bool for_good);
    size_t (*bytes)(const change &);
};

const kind_row kinds[] = {
    {change_kind::contents, take_back_contents, contents_unchanged, release_contents,
     contents_bytes},
    {change_kind::slot, take_back_slot, slot_unchanged, release_slot, slot_bytes},
    {change_kind::shift, take_back_shift, never_unchanged, release_nothing, no_bytes},
    {change_kind::lines, take_back_lines, lines_unchanged, release_lines, lines_bytes},
    {change_kind::names, take_back_names, names_unchanged, release_names, names_bytes},
    {change_kind::settings, take_back_settings, never_unchanged, release_settings, settings_bytes},
};

const kind_row &row_of(const change &ch) {
    return kinds[static_cast<int>(ch.kind)];
}

// ---- steps ----

void release_step(step &s, bool for_good) {
    // A reach not read yet may name records that leave with the step.
    if (for_good && !s.changes.empty() && !j.log.restored.empty()) note_everything();
    for (change &ch : s.changes)
        row_of(ch).release(ch, for_good);
    s.changes.clear();
}

void drop_redo();
void unmark(step &s);

// Every step kept goes; the sheet as it is has no saved state in the history.
void drop_history() {
    for (step &s : j.undo)
        release_step(s, true);
    j.undo.clear();
    drop_redo();
    j.bytes = 0;
    j.base_id = j.next_id++;
    j.saved_id = -1;
}

// The open step outgrew the bound of the whole history: it stops being written down, and what
// it holds is freed at once. It can never be taken back, and the steps before it would lead
// back from the sheet as it will be to states it never passed through: they go with it.
void give_up_open_step() {
    j.recording = false;
    j.too_big = true;
    unmark(j.open);
    for (change &ch : j.open.changes)
        if (ch.kind == change_kind::slot && ch.slot.before != nullptr)
            j.orphans.push_back(ch.slot.before);
        else
            row_of(ch).release(ch, true);
    std::vector<change>().swap(j.open.changes);
    j.open_bytes = 0;
    drop_history();
}

// Ends a step given up: the records only it kept are let go, and the user learns that this
// step, and with it every earlier one, cannot be undone.
void end_given_up_step() {
    for (cell *c : j.orphans)
        let_go(c);
    std::vector<cell *>().swap(j.orphans);
    j.too_big = false;
    std::string what = j.open.description.empty() ? "change" : j.open.description;
    j.open = step{};
    // Every change marks the sheet, as for a step kept.
    if (reading_file == 0) sheet_modified++;
    show_message("Too big to undo: %s", what.c_str());
}

void add(const change &ch) {
    j.open.changes.push_back(ch);
    j.open_bytes += sizeof(change) + row_of(ch).bytes(ch);
    // An undo or redo records no more than the step it takes, which was kept.
    if (!j.taking_back && j.open_bytes > limit()) give_up_open_step();
}

// The marks of the open step come off its records.
void unmark(step &s) {
    for (const change &ch : s.changes) {
        if (ch.kind == change_kind::contents) ch.contents.record->flags &= ~JOURNALED;
        if (ch.kind == change_kind::slot && ch.slot.after != nullptr)
            ch.slot.after->flags &= ~JOURNALED;
    }
}

size_t step_bytes(const step &s) {
    size_t bytes = sizeof(step) + s.description.size() + s.changes.capacity() * sizeof(change);
    for (const change &ch : s.changes)
        bytes += row_of(ch).bytes(ch);
    return bytes;
}

void start_step() {
    j.open = step{};
    j.open_bytes = 0;
    j.names_taken = false;
    j.open.cursor_before[0] = cursor_row;
    j.open.cursor_before[1] = cursor_col;
    j.open.used_before[0] = max_used_row;
    j.open.used_before[1] = max_used_col;
    free_settings(j.settings_at_start);
    j.settings_at_start = current_settings();
    j.recording = true;
}

// Ends the open step: the options compared with how it found them, the cursor and the used
// area noted, the marks taken off. Returns false when the step changed nothing.
bool finish_step() {
    j.recording = false;
    if (!settings_match(j.settings_at_start)) {
        change ch{};
        ch.kind = change_kind::settings;
        ch.settings = j.settings_at_start;
        j.settings_at_start = nullptr;
        add(ch);
    }
    free_settings(j.settings_at_start);
    j.settings_at_start = nullptr;
    step &s = j.open;
    s.cursor_after[0] = cursor_row;
    s.cursor_after[1] = cursor_col;
    s.used_after[0] = max_used_row;
    s.used_after[1] = max_used_col;
    unmark(s);
    for (const change &ch : s.changes)
        if (!row_of(ch).unchanged(ch)) return true;
    return false;
}

// A step that changed nothing takes away the empty records it made (by naming cells, or by a
// command refused halfway): nothing names them, and a record the history does not know of must
// not stand where a step taken back puts another.
void unmake_records(step &s) {
    for (size_t i = s.changes.size(); i-- > 0;) {
        const change &ch = s.changes[i];
        if (ch.kind != change_kind::slot || ch.slot.before != nullptr) continue;
        cell *made = ch.slot.after;
        if (made == nullptr || !in_its_slot(made) || !record_is_empty(made)) continue;
        unlink_cell(made->row(), made->column());
        free_record(made);
    }
}

} // namespace

void unmake_record(cell *made) {
    if (made == nullptr || !in_its_slot(made) || !record_is_empty(made)) return;
    if ((made->flags & IN_HISTORY) || (made->flags & ON_DELETE_LIST)) return;
    if (j.recording) {
        // Only a record the open step made can go without a trace: the step forgets making it.
        auto &changes = j.open.changes;
        size_t i = changes.size();
        while (i-- > 0)
            if (changes[i].kind == change_kind::slot && changes[i].slot.after == made) break;
        if (i == static_cast<size_t>(-1) || changes[i].slot.before != nullptr) return;
        changes.erase(changes.begin() + static_cast<long>(i));
        j.recording = false;
        unlink_cell(made->row(), made->column());
        j.recording = true;
    } else {
        unlink_cell(made->row(), made->column());
    }
    free_record(made);
}

namespace {

long position() {
    return j.undo.empty() ? j.base_id : j.undo.back().id;
}

void drop_redo() {
    for (step &s : j.redo) {
        j.bytes -= s.bytes;
        release_step(s, true);
    }
    j.redo.clear();
}

// Oldest steps go while the history holds more than its limit.
void keep_within_limit() {
    bool dropped = false;
    while (j.bytes > limit() && !j.undo.empty()) {
        step &s = j.undo.front();
        j.bytes -= s.bytes;
        j.base_id = s.id;
        release_step(s, true);
        j.undo.pop_front();
        dropped = true;
    }
    while (j.bytes > limit() && !j.redo.empty()) {
        step &s = j.redo.front();
        j.bytes -= s.bytes;
        release_step(s, true);
        j.redo.erase(j.redo.begin());
        dropped = true;
    }
    if (dropped && !j.told_full) {
        j.told_full = true;
        show_message("Undo history is full: oldest steps dropped");
    }
}

void mark_modified() {
    if (position() == j.saved_id)
        sheet_modified = 0;
    else
        sheet_modified++;
}

// Records put back into the table come off the deleted-cell list, which must not recycle them.
void relist_deleted_cells() {
    if (!j.relist_deleted) return;
    j.relist_deleted = false;
    unlist_restored_cells();
}

// What the step recorded while another was taken back did, in its order: the shifts, the slots
// and the records whose contents changed.
void note_moves(const step &s) {
    for (const change &ch : s.changes) {
        switch (ch.kind) {
        case change_kind::shift: {
            // shift(first, last, n) moved the lines first .. last, the last ones that held records.
            int n = ch.shift.n;
            j.reach.moves.push_back(
                journal_move{ch.shift.rows, n > 0 ? ch.shift.first : ch.shift.first + n, n});
            break;
        }
        case change_kind::slot:
            j.reach.spots.push_back(journal_spot{ch.slot.row, ch.slot.column,
                                                 static_cast<int>(j.reach.moves.size()),
                                                 ch.slot.before, ch.slot.after});
            break;
        case change_kind::contents: j.reach.records.push_back(ch.contents.record); break;
        default: break;
        }
    }
    if (j.reach.moves.empty()) {
        j.reach.spots.clear();
        j.reach.records.clear();
    }
}

// Takes step s back while a new step is recorded; gives the new step, which takes it forward.
step take_back(step &s) {
    j.reach = journal_state::reach_lists{};
    step outer = std::move(j.open);
    size_t outer_bytes = j.open_bytes;
    bool outer_taking_back = j.taking_back;
    j.taking_back = true;
    bool outer_recording = j.recording;
    bool outer_names = j.names_taken;
    settings_image *outer_settings = j.settings_at_start;
    j.settings_at_start = nullptr;
    start_step();
    for (size_t i = s.changes.size(); i-- > 0;)
        row_of(s.changes[i]).take_back(s.changes[i]);
    max_used_row = s.used_before[0];
    max_used_col = s.used_before[1];
    cursor_row = s.cursor_before[0];
    cursor_col = s.cursor_before[1];
    relist_deleted_cells();
    finish_step();
    note_moves(j.open);
    j.taking_back = outer_taking_back;
    note_taken_back();
    step back = std::move(j.open);
    // The step taken back began where the other ended.
    back.cursor_before[0] = s.cursor_after[0];
    back.cursor_before[1] = s.cursor_after[1];
    back.used_before[0] = s.used_after[0];
    back.used_before[1] = s.used_after[1];
    back.id = s.id;
    back.description = s.description;
    back.bytes = step_bytes(back);
    release_step(s, false);
    j.open = std::move(outer);
    j.open_bytes = outer_bytes;
    j.recording = outer_recording;
    j.names_taken = outer_names;
    j.open.cursor_before[0] = cursor_row;
    j.open.cursor_before[1] = cursor_col;
    j.open.used_before[0] = max_used_row;
    j.open.used_before[1] = max_used_col;
    // What the undo changed is not the enclosing step's doing.
    free_settings(outer_settings);
    j.settings_at_start = outer_recording ? current_settings() : nullptr;
    full_redraw++;
    return back;
}

// Takes the newest step of one stack back and keeps the step that gives it again on the other.
template <typename From, typename Onto>
bool take_newest(From &from, Onto &onto, const char **description) {
    if (from.empty()) return false;
    step s = std::move(from.back());
    from.pop_back();
    j.bytes -= s.bytes;
    step other = take_back(s);
    j.last_description = other.description;
    *description = j.last_description.c_str();
    j.bytes += other.bytes;
    onto.push_back(std::move(other));
    recalc_pending++;
    mark_modified();
    keep_within_limit();
    return true;
}

} // namespace

bool journal_recording() {
    return j.recording;
}

void journal_begin() {
    if (j.depth++ == 0) start_step();
}

void journal_end() {
    if (j.depth == 0 || --j.depth > 0) return;
    if (j.too_big) {
        free_settings(j.settings_at_start);
        j.settings_at_start = nullptr;
        end_given_up_step();
        return;
    }
    bool recorded = j.recording;
    bool changed = finish_step();
    if (!recorded || !changed) {
        if (recorded) {
            unmake_records(j.open);
            max_used_row = j.open.used_before[0];
            max_used_col = j.open.used_before[1];
        }
        release_step(j.open, false);
        j.open = step{};
        return;
    }
    drop_redo();
    step &s = j.open;
    s.id = j.next_id++;
    if (s.description.empty()) s.description = "change";
    s.bytes = step_bytes(s);
    j.bytes += s.bytes;
    j.undo.push_back(std::move(s));
    j.open = step{};
    // Every change marks the sheet, also those (lock, hide) that do not mark it themselves.
    if (reading_file == 0) sheet_modified++;
    keep_within_limit();
}

void journal_describe(const char *format, ...) {
    if (j.depth == 0 || !j.open.description.empty()) return;
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    j.open.description = text;
}

void journal_describe_line(const char *line) {
    while (*line == ' ' || *line == '\t')
        line++;
    const char *end = line;
    while (*end != '\0' && *end != ' ' && *end != '\t')
        end++;
    // A prompt's hint ("merge [\"source\"] ...", "fill [range start inc] ...") is no part of
    // what was typed: the step is named by what follows it.
    const char *arg = end;
    for (;;) {
        while (*arg == ' ' || *arg == '\t')
            arg++;
        if (*arg != '[') break;
        const char *close = strchr(arg, ']');
        if (close == nullptr) break;
        arg = close + 1;
    }
    const char *arg_end = arg;
    bool quoted = false;
    while (*arg_end != '\0' &&
           (quoted || (*arg_end != ' ' && *arg_end != '\t' && *arg_end != '='))) {
        if (*arg_end == '"') quoted = !quoted;
        arg_end++;
    }
    // A row or column command is named with its lines too: "delete rows 4:6".
    static const char *const line_words[] = {"row", "rows", "column", "columns"};
    for (const char *w : line_words)
        if (static_cast<size_t>(arg_end - arg) == strlen(w) &&
            strncasecmp(arg, w, strlen(w)) == 0) {
            while (*arg_end == ' ' || *arg_end == '\t')
                arg_end++;
            while (*arg_end != '\0' && *arg_end != ' ' && *arg_end != '\t')
                arg_end++;
            break;
        }
    int word = static_cast<int>(end - line), length = static_cast<int>(arg_end - arg);
    if (word > 40) word = 40;
    if (length > 60) length = 60;
    if (length > 0)
        journal_describe("%.*s %.*s", word, line, length, arg);
    else
        journal_describe("%.*s", word, line);
}

void journal_cell(cell *c) {
    // A record out of the table (one the deleted-cell list recycles) is no part of the sheet.
    if (c == nullptr || !in_its_slot(c)) return;
    c->flags |= CHANGED;
    note_contents(c->row(), c->column());
    if (!j.recording || (c->flags & JOURNALED)) return;
    change ch{};
    ch.kind = change_kind::contents;
    ch.contents.record = c;
    ch.contents.image = image_of(c);
    c->flags |= JOURNALED;
    add(ch);
}

void journal_slot(int row, int column, cell *before, cell *after) {
    if (before == after) return;
    // An empty record leaving changes nothing the sheet shows or saves; its readers are still
    // looked at, as the reference to it goes.
    if (before != nullptr && record_is_empty(before)) {
        note(noted_change{change_kind_noted::contents, false, row, column});
    } else if (before != nullptr) {
        // No record is left there to be marked for redrawing.
        full_redraw++;
        note_contents(row, column);
    } else if (after != nullptr && !record_is_empty(after)) {
        // A record that holds something arrives in an empty place (sort moves records so).
        full_redraw++;
        note_contents(row, column);
    }
    if (!j.recording) return;
    change ch{};
    ch.kind = change_kind::slot;
    ch.slot.row = row;
    ch.slot.column = column;
    ch.slot.before = before;
    ch.slot.after = after;
    if (before != nullptr) {
        ch.slot.before_flags = before->flags;
        before->flags |= IN_HISTORY;
    }
    add(ch);
}

void journal_shift(bool rows, int first, int last, int n) {
    if (n == 0 || first > last) return;
    recalc_pending++;
    sheet_modified++;
    full_redraw++;
    // The lines first .. last move by n: as the recalculation reads it, the lines from the
    // first one that changed on move by n.
    note(noted_change{change_kind_noted::move, rows, n > 0 ? first : first + n, n});
    if (!j.recording) return;
    change ch{};
    ch.kind = change_kind::shift;
    ch.shift.rows = rows;
    ch.shift.first = first;
    ch.shift.last = last;
    ch.shift.n = n;
    ch.shift.used_row = max_used_row;
    ch.shift.used_col = max_used_col;
    add(ch);
}

void journal_lines(bool rows, int first, int last) {
    full_redraw++;
    sheet_modified++;
    if (!j.recording) return;
    int size = rows ? table_rows : table_cols;
    if (first < 0) first = 0;
    if (last >= size) last = size - 1;
    if (first > last) return;
    change ch{};
    ch.kind = change_kind::lines;
    ch.lines = new lines_image{rows, first, last, {}, {}};
    capture_lines(*ch.lines);
    add(ch);
}

void journal_names() {
    sheet_modified++;
    if (!j.recording) return;
    if (j.names_taken) return;
    j.names_taken = true;
    change ch{};
    ch.kind = change_kind::names;
    ch.names = copy_name_list();
    add(ch);
}

void journal_forget() {
    note_everything();
    if (j.depth > 0) {
        j.recording = false;
        unmark(j.open);
        release_step(j.open, true);
        j.open.changes.clear();
    }
    for (cell *c : j.orphans)
        let_go(c);
    std::vector<cell *>().swap(j.orphans);
    j.too_big = false;
    j.open_bytes = 0;
    drop_history();
    j.told_full = false;
}

void journal_saved() {
    j.saved_id = position();
    sheet_modified = 0;
}

bool journal_modified() {
    return sheet_modified != 0;
}

bool journal_undo(const char **description) {
    return take_newest(j.undo, j.redo, description);
}

bool journal_redo(const char **description) {
    return take_newest(j.redo, j.undo, description);
}

journal_changes journal_changes_since() {
    return journal_changes{j.log.everything, static_cast<long>(j.log.list.size()),
                           j.log.list.data()};
}

journal_reach journal_restored(int which) {
    const journal_state::reach_lists &r = j.log.restored[static_cast<size_t>(which)];
    return journal_reach{static_cast<long>(r.moves.size()),   r.moves.data(),
                         static_cast<long>(r.spots.size()),   r.spots.data(),
                         static_cast<long>(r.records.size()), r.records.data()};
}

void journal_changes_read() {
    j.log.everything = false;
    j.log.list.clear();
    j.log.restored.clear();
}

void journal_note_everything() {
    recalc_pending++;
    note_everything();
}

void journal_bare(int row, int column) {
    note_contents(row, column);
}

size_t journal_bytes() {
    return j.bytes;
}

long journal_undo_count() {
    return static_cast<long>(j.undo.size());
}

long journal_redo_count() {
    return static_cast<long>(j.redo.size());
}

void reset_journal() {
    j.depth = 0;
    j.recording = false;
    free_settings(j.settings_at_start);
    j.settings_at_start = nullptr;
    // Runs before the table is reset: the records only the history held go to the free list.
    unmark(j.open);
    release_step(j.open, true);
    for (step &s : j.undo)
        release_step(s, true);
    for (step &s : j.redo)
        release_step(s, true);
    j.open = step{};
    j.undo.clear();
    j.redo.clear();
    j.bytes = 0;
    j.next_id = 1;
    j.base_id = 0;
    j.saved_id = 0;
    j.told_full = false;
    for (cell *c : j.orphans)
        let_go(c);
    std::vector<cell *>().swap(j.orphans);
    j.too_big = false;
    j.open_bytes = 0;
    j.taking_back = false;
    j.relist_deleted = false;
    j.last_description.clear();
    j.reach = journal_state::reach_lists{};
    j.log = journal_state::change_log{};
}
