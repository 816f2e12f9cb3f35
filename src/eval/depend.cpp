// The readers index of the incremental recalculation: for every cell, the formulas that read it.
// It marks formulas in the sweep scheduler (sweep.h), which the recalculation takes them from.
//
// What holds, and what the code relies on:
//  1. A formula's reads are indexed, or everything is marked: every formula of the table has
//     each reference and range it names in the pairs, the recent pairs, the small ranges or the
//     buckets, at the places the cells have after the changes read so far; or all_marked is
//     set, and the next sweep takes the index afresh with every formula marked.
//  2. An extra reader is harmless, a missing one is a fault: a replaced formula's entries stay
//     until the next build, and marking a formula for nothing costs one evaluation that gives
//     the same result.
//  3. A released record is never visited: readers are records, and marking passes by one on
//     the deleted-cell list.
//  4. Changes are read from the journal in the order they happened (catch_up): the readers of
//     a changed position are marked where the index has them then, before the next shift is
//     followed; formulas entered afresh are entered at their final places.
//  5. A formula that may name a record out of the table is on detached_readers; it is entered
//     again after every move of lines until its references all name cells of the table.
//  6. What the index cannot follow (too many changes, shifts after an undo that shifted, a
//     full sweep) sets all_marked rather than leaving it wrong.
//
// Single references are kept as (cell read, reader) pairs: two arrays side by side, the column
// read and the reader, grouped by the row of the cell read and sorted by column within a row,
// counted and then filled in place from the whole sheet; plus a hash of the pairs added since.
// Ranges are kept whole, in a grid of buckets at a few scales: a range goes to the finest scale at
// which it spans at most two buckets each way, so it costs at most four entries however many cells
// it covers, and a cell finds the ranges that may hold it by one look-up per scale.
#include "eval/depend.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include "eval/eval.h"
#include "eval/sweep.h"
#include "lang/functions_table.h"
#include "model/area.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/names.h"
#include "model/options.h"
#include "model/references.h"

#ifdef VELA_FULL_RECALC
bool full_recalc = true;
#else
bool full_recalc = false;
#endif

namespace {

using position = uint64_t;

position position_of(int row, int column) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) |
           static_cast<uint32_t>(column);
}
int row_of(position p) {
    return static_cast<int>(p >> 32);
}
int column_of(position p) {
    return static_cast<int>(p & 0xffffffffu);
}

// Readers are kept as their records (in the arrays by their numbers, in 4 bytes), which move
// with their cells: a move of rows or columns leaves them as they are. A record released or
// recycled since is no reader any more: marking passes it by.
struct edge {
    position read;
    cell *reader;
};

// A range a formula reads, in 12 bytes: each corner is 20 bits of row above 10 of column.
struct range_entry {
    uint32_t from, to;
    record_number reader_number;
    static uint32_t corner(int row, int column) {
        return (static_cast<uint32_t>(row) << 10) | static_cast<uint32_t>(column);
    }
    range_entry() = default;
    range_entry(const area &b, record_number reader)
        : from(corner(b.r1, b.c1)), to(corner(b.r2, b.c2)), reader_number(reader) {}
    area bounds() const {
        return area{static_cast<int>(from >> 10), static_cast<int>(from & 1023),
                    static_cast<int>(to >> 10), static_cast<int>(to & 1023)};
    }
    cell *reader() const { return record_at(reader_number); }
};
static_assert(sizeof(range_entry) == 12, "a range of the readers index takes 12 bytes");

// Bucket sizes as shifts: rows 8, 64, 4096, 262144, 2^24 and all; columns 16, 1024 (all of
// them). The finest rows keep a look-up from scanning the ranges of many rows, as sheets with a
// short range on every row (a sum across each row) have.
constexpr int row_shifts[] = {3, 6, 12, 18, 24, 31};
constexpr int col_shifts[] = {4, 10};
constexpr int row_levels = 6, col_levels = 2;

// How a row or column command renumbers the lines of its axis: from first on they moved by n,
// or, for n < 0, the lines first .. first - n - 1 went and those after them moved back.
struct line_move {
    bool rows;
    int first;
    int n;

    bool gone(int k) const { return n < 0 && k >= first && k < first - n; }
    // The line k is now; a line that went keeps its number, as the records released with it
    // keep their positions.
    int after(int k) const { return k < first || gone(k) ? k : k + n; }
    int along(position p) const { return rows ? row_of(p) : column_of(p); }
    position moved(position p) const {
        return rows ? position_of(after(row_of(p)), column_of(p))
                    : position_of(row_of(p), after(column_of(p)));
    }
    // Whether a range over lines lo .. hi now covers other cells than it did.
    bool reshapes(int lo, int hi) const {
        if (n > 0) return lo < first && hi >= first;
        return lo < first - n && hi >= first;
    }
};

// A position whose contents changed, waiting until the index has followed every shift read
// with it: its formula is entered with what it reads where the cells stand at the end.
struct changed_at {
    int row, column;
    size_t moves_before;
};

// Everything the index holds; reset_depend makes it afresh.
struct index_state {
    // The pairs taken from the whole sheet. A look-up reads one row's columns, a short run of
    // two-byte entries, and only the readers of the cell found.
    std::vector<uint16_t> read_columns;
    std::vector<record_number> pair_readers;
    // Where each row's pairs start in the arrays, and one past the last row.
    std::vector<size_t> row_start;
    std::unordered_multimap<position, cell *> recent_edges;
    std::unordered_map<uint64_t, std::vector<range_entry>> range_buckets;
    std::vector<range_entry> ranges; // each range entered once, the buckets' source
    // Ranges of a few cells, taken as pairs of their cells when the index is built: a look-up
    // finds them with the single references. They follow their corners as the lines move; one
    // whose cells change goes to the buckets, as the pairs cover only the cells it had.
    std::vector<range_entry> small_ranges;
    size_t small_range_count = 0; // counted in the first walk of a build, entered in the second
    unsigned used_levels = 0;     // bit lr * col_levels + lc
    size_t entries_since_build = 0;
    size_t entries_at_build = 0;
    // Every formula is to be marked and the index built afresh before the next sweep.
    bool all_marked = true;
    // Formulas that may name records no longer in the table. Deleting columns re-points the
    // references to the deleted cells at fresh records that it then releases, and a name may
    // lead a new formula to such a record; the references stay so until the next
    // synchronisation. A released record keeps its position while the cells around it move,
    // so the formulas here are entered again after every move, and the next synchronisation
    // looks at them.
    std::vector<cell *> detached_readers;
    // catch_up's work lists, kept for their memory.
    std::vector<changed_at> entered_at_end;
    std::vector<line_move> moves_read;
};
index_state ix;

uint64_t bucket_key(int lr, int lc, int64_t rb, int64_t cb) {
    return (static_cast<uint64_t>(lr * col_levels + lc) << 56) | (static_cast<uint64_t>(rb) << 16) |
           static_cast<uint64_t>(cb);
}

void bucket_range(const range_entry &e) {
    area b = e.bounds();
    int lr = 0, lc = 0;
    while (lr + 1 < row_levels && (b.r2 >> row_shifts[lr]) - (b.r1 >> row_shifts[lr]) > 1)
        lr++;
    while (lc + 1 < col_levels && (b.c2 >> col_shifts[lc]) - (b.c1 >> col_shifts[lc]) > 1)
        lc++;
    ix.used_levels |= 1u << (lr * col_levels + lc);
    for (int64_t rb = b.r1 >> row_shifts[lr]; rb <= (b.r2 >> row_shifts[lr]); rb++)
        for (int64_t cb = b.c1 >> col_shifts[lc]; cb <= (b.c2 >> col_shifts[lc]); cb++)
            ix.range_buckets[bucket_key(lr, lc, rb, cb)].push_back(e);
}

void add_range(const area &b, cell *reader) {
    ix.ranges.push_back(range_entry(b, number_of(reader)));
    bucket_range(ix.ranges.back());
}

// Whether a count of formulas is a good part of the sheet's, so that taking the index afresh
// costs less than entering them one by one.
bool many(size_t formulas) {
    return formulas > 4096 && formulas * 8 > ix.entries_at_build;
}

void note_detached(cell *c) {
    if (c != nullptr) ix.detached_readers.push_back(c);
}

bool released(const cell *t) {
    return (t->flags & ON_DELETE_LIST) != 0;
}

// The three ways a formula's reads are entered: counted by row while the index is built (its
// ranges entered then), placed in the arrays in the second walk of the build, or added to the
// recent pairs between builds.
enum entering { COUNT, PLACE, RECENT };

// A row that single references read, counted in the index's first walk.
void count_read_row(int row) {
    size_t need = static_cast<size_t>(row) + 2;
    if (ix.row_start.size() < need) {
        if (ix.row_start.capacity() < need)
            ix.row_start.reserve(std::max(need, static_cast<size_t>(max_used_row) + 2));
        ix.row_start.resize(need, 0);
    }
    ix.row_start[static_cast<size_t>(row) + 1]++;
}

// Puts the pair of one cell read in its place, in the second walk of the build.
void place_pair(int row, int column, cell *reader) {
    size_t at = ix.row_start[static_cast<size_t>(row)]++;
    ix.read_columns[at] = static_cast<uint16_t>(column);
    ix.pair_readers[at] = number_of(reader);
}

void place_cells(const area &b, cell *reader) {
    for (int r = b.r1; r <= b.r2; r++)
        for (int c = b.c1; c <= b.c2; c++)
            place_pair(r, c, reader);
}

// Enters one reference or range the formula at reader reads. Inlined into the walk, as the
// index is built from every reference of the sheet.
[[gnu::always_inline]] inline void add_read(const expr_node *e, cell *reader, entering how) {
    if (e->op == OP_REF) {
        const cell *t = e->target();
        if (how == PLACE) {
            place_pair(t->row(), t->column(), reader);
            return;
        }
        if (released(t)) note_detached(reader);
        if (how == COUNT)
            count_read_row(t->row());
        else
            ix.recent_edges.emplace(position_of(t->row(), t->column()), reader);
        ix.entries_since_build++;
        return;
    }
    area b = range_bounds(e);
    bool small = how != RECENT && int64_t{b.r2 - b.r1 + 1} * (b.c2 - b.c1 + 1) <= 4;
    if (how == PLACE) {
        if (small) {
            place_cells(b, reader);
            ix.small_ranges.push_back(range_entry(b, number_of(reader)));
        }
        return;
    }
    if (released(e->from_target()) || released(e->to_target())) note_detached(reader);
    if (small) {
        ix.small_range_count++;
        for (int r = b.r1; r <= b.r2; r++)
            for (int c = b.c1; c <= b.c2; c++)
                count_read_row(r);
    } else {
        add_range(b, reader);
    }
    ix.entries_since_build++;
}

// Enters what the tree reads, as read by the formula at reader.
void add_reads(const expr_node *e, cell *reader, entering how) {
    for_each_reference(e, [reader, how](const expr_node *n) {
        add_read(n, reader, how);
        return true;
    });
}

void swap_pairs(size_t a, size_t b) {
    std::swap(ix.read_columns[a], ix.read_columns[b]);
    std::swap(ix.pair_readers[a], ix.pair_readers[b]);
}

// Sorts the pairs first .. last - 1 by column in place, for a binary search: one cell (A0 in
// many sheets) may have a great many readers. A long run is sorted by distributing its pairs
// to their columns' places (linear, with no copy of the run); a short one by insertion.
void sort_by_column(size_t first, size_t last) {
    if (last - first <= 32) {
        for (size_t i = first + 1; i < last; i++)
            for (size_t j = i; j > first && ix.read_columns[j - 1] > ix.read_columns[j]; j--)
                swap_pairs(j - 1, j);
        return;
    }
    // A record's column is an 11-bit field.
    static size_t place[1024], end[1024];
    int highest = 0;
    for (size_t i = first; i < last; i++)
        highest = std::max<int>(highest, ix.read_columns[i]);
    std::fill(end, end + highest + 1, 0);
    for (size_t i = first; i < last; i++)
        end[ix.read_columns[i]]++;
    size_t at = first;
    for (int k = 0; k <= highest; k++) {
        place[k] = at;
        at += end[k];
        end[k] = at;
    }
    for (int k = 0; k <= highest; k++)
        while (place[k] < end[k]) {
            uint16_t to = ix.read_columns[place[k]];
            if (to == k)
                place[k]++;
            else
                swap_pairs(place[k], place[to]++);
        }
}

// Takes the index afresh from the whole sheet in two walks: the first counts the pairs of each
// row and enters the ranges, the second puts every pair in its place, so the arrays are made
// once at their size and nothing as large is made beside them.
void build(bool mark_every_formula) {
    std::vector<uint16_t>().swap(ix.read_columns);
    std::vector<record_number>().swap(ix.pair_readers);
    std::vector<size_t>().swap(ix.row_start);
    ix.recent_edges.clear();
    ix.range_buckets.clear();
    ix.ranges.clear();
    std::vector<range_entry>().swap(ix.small_ranges);
    ix.small_range_count = 0;
    ix.used_levels = 0;
    ix.entries_since_build = 0;
    size_t formulas = 0;
    for_each_record(0, 0, max_used_row, max_used_col, [&formulas](cell *c) {
        if (c->expression == nullptr) return;
        formulas++;
        add_reads(c->expression, c, COUNT);
    });
    ix.small_ranges.reserve(ix.small_range_count);
    for (size_t r = 1; r < ix.row_start.size(); r++)
        ix.row_start[r] += ix.row_start[r - 1];
    size_t pairs = ix.row_start.empty() ? 0 : ix.row_start.back();
    ix.read_columns.resize(pairs);
    ix.pair_readers.resize(pairs);
    // When every formula is marked and they are a good part of the sheet, the first sweep goes
    // over the whole sheet: the marks are set, and no list of them is made.
    bool whole = false;
    if (mark_every_formula) {
        sweep_forget_marks();
        whole = static_cast<int64_t>(formulas) * 4 > int64_t{max_used_row + 1} * (max_used_col + 1);
        if (whole) depend_sweep_whole_next();
    }
    for_each_record(0, 0, max_used_row, max_used_col, [mark_every_formula, whole](cell *c) {
        if (mark_every_formula) c->flags &= ~DIRTY;
        if (c->expression == nullptr) return;
        add_reads(c->expression, c, PLACE);
        if (!mark_every_formula) return;
        if (whole)
            c->flags |= DIRTY;
        else
            sweep_mark(c);
    });
    // Each row's start was moved on to the next row's start while its pairs were placed.
    for (size_t r = ix.row_start.size(); r-- > 1;)
        ix.row_start[r] = ix.row_start[r - 1];
    if (!ix.row_start.empty()) ix.row_start[0] = 0;
    for (size_t r = 0; r + 1 < ix.row_start.size(); r++)
        if (ix.row_start[r + 1] - ix.row_start[r] > 1)
            sort_by_column(ix.row_start[r], ix.row_start[r + 1]);
    ix.entries_at_build = ix.entries_since_build;
    ix.entries_since_build = 0;
}

// The readers of (row, column) are found a few at a time, and their records asked for, before
// they are visited: the records lie far apart, and asking for them together overlaps the waits.
template <typename Visit> void each_reader(int row, int column, Visit visit) {
    constexpr int batch = 16;
    cell *batch_found[batch];
    int count = 0;
    auto reach = [&](cell *c) {
        __builtin_prefetch(c);
        batch_found[count++] = c;
        if (count < batch) return;
        for (cell *f : batch_found)
            visit(f);
        count = 0;
    };
    if (static_cast<size_t>(row) + 1 < ix.row_start.size()) {
        size_t from = ix.row_start[static_cast<size_t>(row)],
               to = ix.row_start[static_cast<size_t>(row) + 1];
        // A row's readers are asked for while its columns are searched, when they are few.
        if (to - from <= 64)
            for (size_t i = from; i < to; i += 8)
                __builtin_prefetch(ix.pair_readers.data() + i);
        const uint16_t *columns = ix.read_columns.data();
        const uint16_t *row_end = columns + to;
        const uint16_t *first = std::lower_bound(columns + from, row_end, column);
        for (const uint16_t *i = first; i != row_end && *i == column; ++i)
            reach(record_at(ix.pair_readers[static_cast<size_t>(i - columns)]));
    }
    if (!ix.recent_edges.empty()) {
        auto found = ix.recent_edges.equal_range(position_of(row, column));
        for (auto i = found.first; i != found.second; ++i)
            reach(i->second);
    }
    for (int lr = 0; lr < row_levels; lr++)
        for (int lc = 0; lc < col_levels; lc++) {
            if (!(ix.used_levels & (1u << (lr * col_levels + lc)))) continue;
            auto b = ix.range_buckets.find(
                bucket_key(lr, lc, row >> row_shifts[lr], column >> col_shifts[lc]));
            if (b == ix.range_buckets.end()) continue;
            uint32_t here = range_entry::corner(row, column);
            uint32_t column_bits = static_cast<uint32_t>(column);
            // The row compares in the high bits, the column in the low ones.
            for (const range_entry &e : b->second)
                if (here >= e.from && here <= (e.to | 1023) && column_bits >= (e.from & 1023) &&
                    column_bits <= (e.to & 1023))
                    reach(e.reader());
        }
    for (int i = 0; i < count; i++)
        visit(batch_found[i]);
}

bool outside(const cell *t) {
    return cell_if_any(t->row(), t->column()) != t;
}

bool names_record_outside(const expr_node *e) {
    return !for_each_reference(e, [](const expr_node *n) {
        if (n->op == OP_REF) return !outside(n->target());
        return !outside(n->from_target()) && !outside(n->to_target());
    });
}

// The formulas of detached_readers are marked and entered again with what they now read; those
// whose references all name cells of the table again leave it.
void enter_detached_again() {
    std::sort(ix.detached_readers.begin(), ix.detached_readers.end());
    ix.detached_readers.erase(std::unique(ix.detached_readers.begin(), ix.detached_readers.end()),
                              ix.detached_readers.end());
    // Entering a formula again may note it again: those notes come after the ones looked at.
    size_t count = 0, looked_at = ix.detached_readers.size();
    for (size_t i = 0; i < looked_at; i++) {
        cell *c = ix.detached_readers[i];
        if (cell_if_any(c->row(), c->column()) != c || !names_record_outside(c->expression))
            continue;
        ix.detached_readers[count++] = c;
        add_reads(c->expression, c, RECENT);
        sweep_mark(c);
    }
    ix.detached_readers.resize(count);
}

// Rows moved: each row's pairs move as a block, so the arrays keep their order; only the
// pairs of rows that went leave them (they go to gone), and the rows' starts move.
void move_row_pairs(const line_move &m, std::vector<edge> &gone) {
    size_t rows = ix.row_start.empty() ? 0 : ix.row_start.size() - 1;
    size_t first = static_cast<size_t>(m.first);
    if (first >= rows) return; // no pairs at or below the rows that move
    if (m.n > 0) {
        ix.row_start.insert(ix.row_start.begin() + static_cast<ptrdiff_t>(first),
                            static_cast<size_t>(m.n), ix.row_start[first]);
        return;
    }
    size_t last = std::min(rows, first + static_cast<size_t>(-m.n));
    size_t from = ix.row_start[first], to = ix.row_start[last];
    for (size_t r = first; r < last; r++)
        for (size_t i = ix.row_start[r]; i < ix.row_start[r + 1]; i++)
            gone.push_back(edge{position_of(static_cast<int>(r), ix.read_columns[i]),
                                record_at(ix.pair_readers[i])});
    ix.read_columns.erase(ix.read_columns.begin() + static_cast<ptrdiff_t>(from),
                          ix.read_columns.begin() + static_cast<ptrdiff_t>(to));
    ix.pair_readers.erase(ix.pair_readers.begin() + static_cast<ptrdiff_t>(from),
                          ix.pair_readers.begin() + static_cast<ptrdiff_t>(to));
    ix.row_start.erase(ix.row_start.begin() + static_cast<ptrdiff_t>(first),
                       ix.row_start.begin() + static_cast<ptrdiff_t>(last));
    for (size_t r = first; r < ix.row_start.size(); r++)
        ix.row_start[r] -= to - from;
}

// Columns moved: the pairs of each row are gone through, in their order.
void move_column_pairs(const line_move &m, std::vector<edge> &gone) {
    // The pairs keep their order: the lines that stay keep theirs. The rows' starts are counted
    // again on the way.
    std::vector<size_t> old_start;
    old_start.swap(ix.row_start);
    size_t out = 0;
    for (size_t r = 0; r + 1 < old_start.size(); r++)
        for (size_t i = old_start[r]; i < old_start[r + 1]; i++) {
            position read = position_of(static_cast<int>(r), ix.read_columns[i]);
            if (m.gone(m.along(read))) {
                gone.push_back(edge{read, record_at(ix.pair_readers[i])});
                continue;
            }
            read = m.moved(read);
            while (ix.row_start.size() <= static_cast<size_t>(row_of(read)))
                ix.row_start.push_back(out);
            ix.read_columns[out] = static_cast<uint16_t>(column_of(read));
            ix.pair_readers[out++] = ix.pair_readers[i];
        }
    ix.row_start.push_back(out);
    ix.read_columns.resize(out);
    ix.pair_readers.resize(out);
}

// Pairs that read a released cell keep its position (so the synchronisation finds the formulas
// that still name it) and leave the grouped array, whose order the others keep. Pairs of
// formulas that went stay until the next rebuild: marking passes released records by.
void move_pairs(const line_move &m) {
    std::unordered_multimap<position, cell *> recent;
    recent.reserve(ix.recent_edges.size());
    for (const auto &[read, reader] : ix.recent_edges)
        recent.emplace(m.moved(read), reader);
    std::vector<edge> gone;
    if (m.rows)
        move_row_pairs(m, gone);
    else
        move_column_pairs(m, gone);
    // When a good part of the sheet read the removed cells, the index is taken afresh.
    if (many(gone.size())) {
        ix.all_marked = true;
        return;
    }
    for (const edge &e : gone)
        recent.emplace(e.read, e.reader);
    ix.recent_edges.swap(recent);
}

// A range after the move, and whether its cells changed (its formula is then marked).
bool move_range(const line_move &m, range_entry &e) {
    area r = e.bounds();
    bool reshaped = m.reshapes(m.rows ? r.r1 : r.c1, m.rows ? r.r2 : r.c2);
    int &lo = m.rows ? r.r1 : r.c1, &hi = m.rows ? r.r2 : r.c2;
    int a = m.after(lo), b = m.after(hi);
    lo = std::min(a, b);
    hi = std::max(a, b);
    e = range_entry(r, e.reader_number);
    if (reshaped) sweep_mark(e.reader());
    return reshaped;
}

// Ranges follow their corners; a range whose cells changed marks its formula.
void move_ranges(const line_move &m) {
    ix.range_buckets.clear();
    ix.used_levels = 0;
    for (range_entry &e : ix.ranges) {
        move_range(m, e);
        bucket_range(e);
    }
    size_t out = 0;
    for (range_entry e : ix.small_ranges) {
        if (move_range(m, e))
            add_range(e.bounds(), e.reader());
        else
            ix.small_ranges[out++] = e;
    }
    ix.small_ranges.resize(out);
}

void lines_moved(const line_move &m) {
    if (ix.all_marked || m.n == 0) return;
    move_pairs(m);
    if (ix.all_marked) return;
    move_ranges(m);
}

void cell_changed(int row, int column);

// An undo or redo that shifted lines, told in the order it did things: the shifts, the slots
// whose record changed and the records whose contents changed. Readers of records that come
// back into the table are found where the index keeps them before the shifts are followed.
void lines_restored(const journal_reach &reach) {
    const journal_move *moves = reach.move_list;
    const journal_spot *spots = reach.spot_list;
    long move_count = reach.moves, spot_count = reach.spots;
    if (full_recalc || ix.all_marked) {
        ix.all_marked = true;
        return;
    }
    // Formulas that may name records whose positions the index does not follow: those that name
    // records out of the table, kept at their positions, and those noted as naming such records.
    // A record that comes back takes the position it had when it went.
    std::vector<cell *> enter;
    enter.swap(ix.detached_readers);
    for (long i = 0; i < spot_count; i++)
        if (spots[i].in != nullptr)
            each_reader(spots[i].row, spots[i].column, [&enter](cell *c) { enter.push_back(c); });
    if (many(enter.size())) {
        ix.all_marked = true;
        return;
    }
    for (long k = 0; k < move_count; k++) {
        line_move m{moves[k].rows, moves[k].first, moves[k].n};
        if (m.n == 0) continue;
        move_pairs(m);
        if (ix.all_marked) return;
        move_ranges(m);
    }
    // The slots that changed, where they are now: their readers are entered again with what
    // they read now, and marked.
    for (long i = 0; i < spot_count; i++) {
        int row = spots[i].row, column = spots[i].column;
        for (long k = spots[i].moves_before; k < move_count; k++) {
            line_move m{moves[k].rows, moves[k].first, moves[k].n};
            if (m.rows)
                row = m.after(row);
            else
                column = m.after(column);
        }
        each_reader(row, column, [&enter](cell *c) { enter.push_back(c); });
    }
    std::sort(enter.begin(), enter.end());
    enter.erase(std::unique(enter.begin(), enter.end()), enter.end());
    if (many(enter.size())) {
        ix.all_marked = true;
        return;
    }
    for (cell *c : enter) {
        if (cell_if_any(c->row(), c->column()) != c || c->expression == nullptr) continue;
        add_reads(c->expression, c, RECENT);
        sweep_mark_anew(c);
    }
    // The records that changed or moved in or out, where they stand now.
    auto changed = [](cell *c) {
        if (c != nullptr && cell_if_any(c->row(), c->column()) == c)
            cell_changed(c->row(), c->column());
    };
    for (long i = 0; i < spot_count; i++) {
        changed(spots[i].in);
        changed(spots[i].out);
    }
    for (long i = 0; i < reach.records; i++)
        changed(reach.record_list[i]);
    std::sort(ix.detached_readers.begin(), ix.detached_readers.end());
    ix.detached_readers.erase(std::unique(ix.detached_readers.begin(), ix.detached_readers.end()),
                              ix.detached_readers.end());
}

void cell_changed(int row, int column) {
    if (ix.all_marked) return;
    each_reader(row, column, sweep_mark);
    cell *c = cell_if_any(row, column);
    if (c == nullptr || c->expression == nullptr) return;
    add_reads(c->expression, c, RECENT);
    sweep_mark_anew(c);
}

// Reads what changed since the last time from the journal, in the order it happened: the
// readers of each changed position are marked where the index has them then, the index follows
// each shift, and the formulas of changed positions are entered once the positions are final.
void catch_up() {
    journal_changes changes = journal_changes_since();
    if (changes.count == 0 && !changes.everything) return;
    if (changes.everything || full_recalc) ix.all_marked = true;
    ix.entered_at_end.clear();
    ix.moves_read.clear();
    for (long i = 0; i < changes.count && !ix.all_marked; i++) {
        const noted_change &ch = changes.list[i];
        switch (ch.kind) {
        case change_kind_noted::contents:
            each_reader(ch.row, ch.column, sweep_mark);
            ix.entered_at_end.push_back(changed_at{ch.row, ch.column, ix.moves_read.size()});
            break;
        case change_kind_noted::move:
            ix.moves_read.push_back(line_move{ch.rows, ch.row, ch.column});
            lines_moved(ix.moves_read.back());
            break;
        case change_kind_noted::restored: {
            journal_reach reach = journal_restored(ch.row);
            lines_restored(reach);
            for (long k = 0; k < reach.moves; k++)
                ix.moves_read.push_back(line_move{reach.move_list[k].rows, reach.move_list[k].first,
                                                  reach.move_list[k].n});
            break;
        }
        }
    }
    journal_changes_read();
    if (ix.all_marked) return;
    // A position whose line went since holds no record of its own any more: it is passed by.
    for (changed_at &at : ix.entered_at_end)
        for (size_t k = at.moves_before; k < ix.moves_read.size() && at.row >= 0; k++) {
            const line_move &m = ix.moves_read[k];
            int &along = m.rows ? at.row : at.column;
            if (m.gone(along))
                at.row = -1;
            else
                along = m.after(along);
        }
    std::sort(ix.entered_at_end.begin(), ix.entered_at_end.end(),
              [](const changed_at &a, const changed_at &b) {
                  return a.row != b.row ? a.row < b.row : a.column < b.column;
              });
    int last_row = -1, last_column = -1;
    for (const changed_at &at : ix.entered_at_end) {
        if (at.row < 0 || (at.row == last_row && at.column == last_column)) continue;
        last_row = at.row;
        last_column = at.column;
        cell *c = cell_if_any(at.row, at.column);
        if (c == nullptr || c->expression == nullptr) continue;
        add_reads(c->expression, c, RECENT);
        sweep_mark_anew(c);
    }
    if (!ix.moves_read.empty()) enter_detached_again();
}

} // namespace

void depend_sync_references() {
    catch_up();
    std::vector<cell *> noted;
    noted.swap(ix.detached_readers);
    // With no index kept, the walk of the whole sheet re-points every reference; the index
    // taken afresh notes the formulas left naming released records.
    if (full_recalc || ix.all_marked) {
        sync_references();
        return;
    }
    // Of the formulas noted, those that still name records outside the table; they are marked
    // and entered again whatever happens to their references below.
    std::vector<cell *> loose;
    for (cell *c : noted)
        if (cell_if_any(c->row(), c->column()) == c && c->expression != nullptr &&
            names_record_outside(c->expression))
            loose.push_back(c);
    std::sort(loose.begin(), loose.end());
    // Every formula that can name a released record: the readers of the released ones, and
    // the loose ones. They are re-pointed in the order of the walk of the whole sheet, as a
    // record made for one of them may be a recycled one that another still names: that one
    // then reads the cell the record now stands for.
    std::vector<cell *> readers(loose);
    for_each_deleted_cell([&readers](const cell *p) {
        each_reader(p->row(), p->column(), [&readers](cell *c) { readers.push_back(c); });
    });
    // When a good part of the sheet read the released cells (every formula naming $A$0, and row
    // 0 deleted), the walk of the whole sheet and an index taken afresh cost less.
    if (many(readers.size())) {
        sync_references();
        ix.all_marked = true;
        return;
    }
    relink_names();
    auto in_walk_order = [](const cell *a, const cell *b) {
        position pa = position_of(a->row(), a->column()), pb = position_of(b->row(), b->column());
        return pa != pb ? pa < pb : a < b;
    };
    std::sort(readers.begin(), readers.end(), in_walk_order);
    readers.erase(std::unique(readers.begin(), readers.end()), readers.end());
    size_t first = ix.detached_readers.size();
    for (cell *c : readers) {
        if (cell_if_any(c->row(), c->column()) != c) continue;
        bool changed = relink_references(c);
        if (changed || std::binary_search(loose.begin(), loose.end(), c))
            ix.detached_readers.push_back(c);
    }
    size_t count = ix.detached_readers.size() - first;
    for (size_t i = first; i < first + count; i++) {
        cell *c = ix.detached_readers[i];
        if (c->expression != nullptr) add_reads(c->expression, c, RECENT);
        sweep_mark(c);
    }
}

void depend_mark_all() {
    journal_changes_read();
    ix.all_marked = true;
}

// Flattened: the recalculation asks this of every formula it visits.
[[gnu::flatten]] bool is_volatile(const expr_node *e) {
    return !for_each_operator(e, [](const expr_node *n) {
        const function_info *f = function_by_op(n->op);
        return f == nullptr || !f->is_volatile;
    });
}

bool depend_active() {
    return !full_recalc;
}

void depend_prepare_sweep() {
    catch_up();
    if (result_options_changed()) ix.all_marked = true;
    if (ix.all_marked) {
        build(true);
        ix.all_marked = false;
    } else if (ix.entries_since_build > std::max<size_t>(ix.entries_at_build, 1u << 16)) {
        // Replaced formulas have left entries behind: start afresh from the sheet.
        build(false);
    }
}

void depend_mark_readers(int row, int column) {
    each_reader(row, column, sweep_mark);
}

void reset_depend() {
    ix = index_state{};
}
