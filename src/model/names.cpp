// Named ranges: a doubly linked list of definitions, newest first. Names are found by their
// text for the lexer and by their cells so that references are shown by name.
#include "model/names.h"

#include <cstring>
#include <optional>

#include "model/alloc.h"
#include "model/area.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"

named_range *name_list = nullptr;

namespace {

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Nothing, or the text of the first refusal that applies.
const char *refusal(const char *name) {
    size_t length = strlen(name);
    if (find_name(name, static_cast<int>(length)) != nullptr)
        return "Error: range name already defined";
    if (length < 3) return "Invalid range name - too short";
    for (size_t i = 0; i < length; i++) {
        bool ok =
            i < 3 ? is_letter(name[i]) : is_letter(name[i]) || is_digit(name[i]) || name[i] == '_';
        if (!ok) return "Invalid range name - illegal combination";
    }
    return nullptr;
}

// The top-left and bottom-right corners of two references. Each corner takes the row mark of
// the reference that gave its row and the column mark of the one that gave its column; on a
// tie the top-left corner takes the second reference's mark.
void order_corners(cell_ref a, cell_ref b, cell_ref *from, cell_ref *to) {
    bool a_row_first = a.target->row() < b.target->row();
    bool a_col_first = a.target->column() < b.target->column();
    const cell_ref &row_from = a_row_first ? a : b, &row_to = a_row_first ? b : a;
    const cell_ref &col_from = a_col_first ? a : b, &col_to = a_col_first ? b : a;
    from->fixed = (row_from.fixed & ROW_FIXED) | (col_from.fixed & COL_FIXED);
    to->fixed = (row_to.fixed & ROW_FIXED) | (col_to.fixed & COL_FIXED);
    from->target = cell_at(row_from.target->row(), col_from.target->column());
    to->target = cell_at(row_to.target->row(), col_to.target->column());
}

// A corner as written in a define line: "$" marks, column letters, row.
void write_corner(FILE *stream, const cell_ref &r) {
    fprintf(stream, "%s%s%s%d", (r.fixed & COL_FIXED) ? "$" : "", column_name(r.target->column()),
            (r.fixed & ROW_FIXED) ? "$" : "", r.target->row());
}

void write_definition(FILE *stream, const named_range *n) {
    write_corner(stream, n->from);
    if (n->is_range) {
        fputc(':', stream);
        write_corner(stream, n->to);
    }
    fputc('\n', stream);
}

const std::optional<bool> any_kind = std::nullopt;

// The newest definition on exactly these corner cells, of the given kind (is_range holds
// whether it is a range; any_kind takes either); with shown_only, only one whose name the
// lexer reads back as the name.
named_range *name_on_cells(cell *a, cell *b, std::optional<bool> is_range, bool shown_only) {
    for (named_range *n = name_list; n; n = n->next) {
        if (n->from.target != a || n->to.target != b) continue;
        if (is_range.has_value() && n->is_range != *is_range) continue;
        if (!shown_only || !n->reads_as_keyword) return n;
    }
    return nullptr;
}

void unlink_name(named_range *n) {
    if (n->prev)
        n->prev->next = n->next;
    else
        name_list = n->next;
    if (n->next) n->next->prev = n->prev;
    velaxfree(n->name);
    velaxfree(n);
}

} // namespace

named_range *define_name(char *name, cell_ref first, cell_ref second, bool is_range,
                         bool reads_as_keyword) {
    cell_ref from, to;
    order_corners(first, second, &from, &to);
    if (const char *why = refusal(name)) {
        show_message("%s", why);
        velaxfree(name);
        return nullptr;
    }
    journal_names();
    named_range *n = static_cast<named_range *>(velaxmalloc(sizeof(named_range)));
    n->from = from;
    n->to = to;
    n->name = name;
    n->is_range = is_range;
    n->reads_as_keyword = reads_as_keyword;
    n->prev = nullptr;
    n->next = name_list;
    if (name_list) name_list->prev = n;
    name_list = n;
    return n;
}

void undefine_name(cell *a, cell *b) {
    area box = sorted_area(a, b);
    if (named_range *n =
            name_on_cells(cell_at(box.r1, box.c1), cell_at(box.r2, box.c2), any_kind, false)) {
        journal_names();
        unlink_name(n);
    }
}

void delete_all_names() {
    if (name_list != nullptr) journal_names();
    while (name_list)
        unlink_name(name_list);
}

bool any_names() {
    return name_list != nullptr;
}

named_range *find_name(const char *text, int length) {
    for (named_range *n = name_list; n; n = n->next)
        if (strncmp(n->name, text, static_cast<size_t>(length)) == 0 && n->name[length] == '\0')
            return n;
    return nullptr;
}

named_range *find_name_by_cells(cell *a, cell *b) {
    return name_on_cells(a, b, any_kind, true);
}

named_range *find_name_of_kind(cell *a, cell *b, bool is_range) {
    return name_on_cells(a, b, is_range, true);
}

void relink_names() {
    bool moves = false;
    for (named_range *n = name_list; n && !moves; n = n->next)
        moves = cell_if_any(n->from.target->row(), n->from.target->column()) != n->from.target ||
                cell_if_any(n->to.target->row(), n->to.target->column()) != n->to.target;
    if (!moves) return;
    journal_names();
    for (named_range *n = name_list; n; n = n->next) {
        n->from.target = cell_at(n->from.target->row(), n->from.target->column());
        n->to.target = cell_at(n->to.target->row(), n->to.target->column());
    }
}

// Oldest first: reading the lines defines the names again in that order, so the list comes back
// as it was and a sheet read and saved again is the same bytes.
void write_names(FILE *stream) {
    named_range *oldest = name_list;
    while (oldest != nullptr && oldest->next != nullptr)
        oldest = oldest->next;
    for (named_range *n = oldest; n; n = n->prev) {
        fprintf(stream, "define \"%s\" ", n->name);
        write_definition(stream, n);
    }
}

void list_names(FILE *stream) {
    fprintf(stream, "%-30s %s\n\n", "Name", "Definition");
    for (named_range *n = name_list; n; n = n->next) {
        fprintf(stream, "%-30s ", n->name);
        write_definition(stream, n);
    }
}

const char *cell_name(int row, int column) {
    static char text[32];
    // A name stands on records: where there is none, there is no name (and looking makes none).
    cell *c = record_if_any(row, column);
    if (c != nullptr)
        if (named_range *n = find_name_by_cells(c, c)) return n->name;
    snprintf(text, sizeof text, "%s%d", column_name(column), row);
    return text;
}

const char *range_name(int first_row, int first_col, int last_row, int last_col) {
    static char text[2 * INPUT_LINE_SIZE + 2];
    cell *first = record_if_any(first_row, first_col), *last = record_if_any(last_row, last_col);
    if (first != nullptr && last != nullptr)
        if (named_range *n = find_name_by_cells(first, last)) return n->name;
    int used = snprintf(text, sizeof text, "%s", cell_name(first_row, first_col));
    if (used < 0 || used >= static_cast<int>(sizeof text)) return text;
    snprintf(text + used, sizeof text - used, ":%s", cell_name(last_row, last_col));
    return text;
}

named_range *copy_name_list() {
    named_range *first = nullptr, *last = nullptr;
    for (const named_range *n = name_list; n; n = n->next) {
        named_range *copy = static_cast<named_range *>(velaxmalloc(sizeof(named_range)));
        *copy = *n;
        copy->name = velaxstrdup(n->name);
        copy->prev = last;
        copy->next = nullptr;
        if (last != nullptr)
            last->next = copy;
        else
            first = copy;
        last = copy;
    }
    return first;
}

void free_name_list(named_range *list) {
    while (list != nullptr) {
        named_range *next = list->next;
        velaxfree(list->name);
        velaxfree(list);
        list = next;
    }
}

void replace_name_list(named_range *list) {
    if (name_list != nullptr || list != nullptr) journal_names();
    free_name_list(name_list);
    name_list = list;
}

bool same_name_list(const named_range *list) {
    const named_range *n = name_list;
    for (; n != nullptr && list != nullptr; n = n->next, list = list->next)
        if (strcmp(n->name, list->name) != 0 || n->from.target != list->from.target ||
            n->to.target != list->to.target || n->from.fixed != list->from.fixed ||
            n->to.fixed != list->to.fixed || n->is_range != list->is_range ||
            n->reads_as_keyword != list->reads_as_keyword)
            return false;
    return n == nullptr && list == nullptr;
}

size_t name_list_bytes(const named_range *list) {
    size_t bytes = 0;
    for (; list != nullptr; list = list->next)
        bytes += sizeof(named_range) + strlen(list->name) + 1;
    return bytes;
}
