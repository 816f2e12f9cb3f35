// The sheet in memory: the cell record, the ways to reach a cell and to walk a rectangle, the
// per-column and per-row arrays beside the table, and the moves of rows and columns. How
// records are made, recycled and kept is the table's own business (cell_table_inside.h).
#pragma once
#include <cstdint>
#include <cstring>

struct expr_node;

// Cell flag bits.
enum : uint16_t {
    HAS_VALUE = 0x01,      // value is meaningful
    CHANGED = 0x02,        // the cell must be redrawn
    STRING_FORMULA = 0x04, // expression is a string formula, its result is in label
    FLUSH_LEFT = 0x08,     // label drawn left-justified
    ON_DELETE_LIST = 0x10, // released onto the deleted-cell list
    LOCKED = 0x20,         // may not be changed
    CENTRED = 0x40,        // label drawn centred
    DIRTY = 0x80,          // formula marked for the next recalculation
    // 0x100 and up are free for further marks.
};

// How an evaluation failed: the values of a cell's error_kind and of the
// evaluator's eval_error. A cell shows
// the name of its kind in place of a value.
enum error_code : uint8_t {
    NO_ERROR = 0,
    ERROR = 1,   // the formula itself failed
    INVALID = 2, // the formula read a failed cell or met a missing operand
};

// A cell's picture format, which few cells have, is kept beside its record (cell_format.h).
struct cell {
    double value;
    union {
        char *label;     // owned
        cell *next_free; // link on the free-record list, where a record holds nothing
    };
    expr_node *expression; // owned
    // Where the record stands. In the table (IN_TILE set in seat), `where` is the number of its
    // tile and the low bits of seat its slot there, so a row or column move that turns or moves
    // whole tiles moves the record without touching it. Out of the table, `where` holds the
    // position it had last: 20 bits of row above 10 of column.
    uint32_t where;
    uint16_t flags;
    error_code error_kind;
    uint8_t seat;
    int row() const;
    int column() const;
};
constexpr uint8_t IN_TILE = 0x80;

// Every record has a number, fixed for its life: formulas and the readers index name records by
// number, in 4 bytes. Records are carved from slabs of 64 KB that lie at 64 KB boundaries; the
// first 32 bytes of a slab hold its place in the slab table, and a number is that place and the
// record's place in its slab. No record has the number 0.
constexpr int RECORD_SLAB_SHIFT = 16;
constexpr int RECORDS_PER_SLAB_SHIFT = RECORD_SLAB_SHIFT - 5;
using record_number = uint32_t;
extern cell **record_slabs;
inline cell *record_at(record_number n) {
    return record_slabs[n >> RECORDS_PER_SLAB_SHIFT] + (n & ((1u << RECORDS_PER_SLAB_SHIFT) - 1));
}
inline record_number number_of(const cell *c) {
    uintptr_t a = reinterpret_cast<uintptr_t>(c);
    uint32_t slab;
    memcpy(&slab, reinterpret_cast<const void *>(a & ~((uintptr_t{1} << RECORD_SLAB_SHIFT) - 1)),
           sizeof slab);
    return (slab << RECORDS_PER_SLAB_SHIFT) |
           static_cast<uint32_t>((a & ((uintptr_t{1} << RECORD_SLAB_SHIFT) - 1)) >> 5);
}

// The format of a column nobody has formatted: width, digits after the point, display kind.
constexpr int DEFAULT_COLUMN_WIDTH = 10;
constexpr int DEFAULT_COLUMN_PRECISION = 2;
constexpr int DEFAULT_COLUMN_KIND = 0;

// Most columns a sheet can have: the names A to Z and AA to ZZ.
constexpr int MAX_COLS = 702;
// Most rows a sheet can have: rows 0 to 1048575.
constexpr int MAX_ROWS = 1048576;

// The layout from here to the look-ups (tiles, slots, bare numbers) is the table's inside. It
// stands in this header only because the look-ups and walks below are inline, a few loads on
// every cell a formula reads; code outside the table calls those (and table_tile, to pass by a
// band of rows that holds nothing) and never reads a tile's slots. The rest of the inside (the
// record lists, the tiles' storage) is in cell_table_inside.h.
//
// The table is sparse: rows come in blocks of 4096, each block has for every column a
// directory of tiles of 128 rows, and a tile holds the slots of its 128 cells. Blocks,
// directories and tiles are made on first use, so memory follows the cells that exist, and a
// position is found in four steps whatever the size of the sheet.
//
// A tile's slots are a ring: row r of the tile is in slot (r + turn) mod 128. Moving every row
// from some row on by n turns each tile below by n mod 128 and hands the n rows that cross into
// the next tile over one by one (whole tiles change places for n of 128 and more), so inserting
// or deleting a row costs what the tiles cost, not what the cells cost.
constexpr int TILE_SHIFT = 7;
constexpr int TILE_ROWS = 1 << TILE_SHIFT;
constexpr int BLOCK_SHIFT = 12;
constexpr int BLOCK_ROWS = 1 << BLOCK_SHIFT;
constexpr int TILES_PER_BLOCK = BLOCK_ROWS / TILE_ROWS;
constexpr int TABLE_BLOCKS = MAX_ROWS / BLOCK_ROWS;

// What a slot of the table holds: nothing (0), the address of a record, or a bare number. A
// bare number is a cell that holds only a number, as a number field of a CSV file makes it,
// kept in its slot without a record until something asks for the cell: cell_if_any, cell_at
// and for_each_cell make its record then, with just what the cell would have held. A sheet of
// data read from CSV so takes 8 bytes a number. Addresses have their top 16 bits clear; a bare
// number is its bits plus bare_offset, which leaves them clear only for a few NaN patterns
// (such a number gets a record).
using slot_word = uintptr_t;
static_assert(sizeof(slot_word) == 8, "a slot holds an address or the 64 bits of a number");
constexpr slot_word bare_offset = 0x800F000000000000ULL;
inline bool is_bare(slot_word w) {
    return (w >> 48) != 0;
}
inline double bare_number(slot_word w) {
    uint64_t bits = w - bare_offset;
    double x;
    memcpy(&x, &bits, sizeof x);
    return x;
}
inline cell *record_of(slot_word w) {
    return reinterpret_cast<cell *>(w);
}

// A tile starts sparse: SPARSE_ROOM slots, each with the ring place it stands for in keys (a
// slot holding 0 is free), 88 bytes in all, so cells scattered one to a tile cost little. When
// a cell arrives and no slot is free, the tile is made again dense, one slot for each of the 128
// places, under the same number; the directory and tile_list follow it, so code that may make
// cells reaches tiles through their directory entries rather than keeping their addresses.
constexpr int SPARSE_ROOM = 8;
struct tile {
    uint32_t number;   // its place in tile_list: the records in it name it so
    int32_t first_row; // the first of its 128 rows, a multiple of 128
    int32_t column;
    uint8_t turn;
    bool sparse;
    uint8_t keys[SPARSE_ROOM];
    slot_word slots[]; // TILE_ROWS of them, or SPARSE_ROOM in a sparse tile

    uint32_t place(int row) const { return (static_cast<uint32_t>(row) + turn) & (TILE_ROWS - 1); }
    // The slot of row: null for a row a sparse tile holds nothing in.
    slot_word *slot(int row) {
        uint32_t p = place(row);
        if (!sparse) return &slots[p];
        // The keys equal to p, eight at a time: a byte of x is 0 where a key is p (the bits may
        // also flag a byte after such a one, so each is checked).
        uint64_t k;
        memcpy(&k, keys, sizeof k);
        uint64_t x = k ^ (0x0101010101010101ULL * p);
        uint64_t hit = (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
        for (; hit != 0; hit &= hit - 1) {
            int i = __builtin_ctzll(hit) >> 3;
            if (keys[i] == p && slots[i] != 0) return &slots[i];
        }
        return nullptr;
    }
};
static_assert(sizeof(tile) == 24, "a tile's head is 24 bytes");
// Every tile made since the table was, by number.
extern tile **tile_list;

inline int cell::row() const {
    if (!(seat & IN_TILE)) return static_cast<int>(where >> 10);
    const tile *t = tile_list[where];
    return t->first_row + static_cast<int>((seat - t->turn) & (TILE_ROWS - 1));
}
inline int cell::column() const {
    return (seat & IN_TILE) ? tile_list[where]->column : static_cast<int>(where & 1023);
}

struct table_block {
    tile **columns[MAX_COLS]; // per column: TILES_PER_BLOCK tiles, or null
};

// Read access by position, cell_table[row][column]: the record there, or null. Writing goes
// through cell_at, unlink_cell and the moves below.
struct sheet_cells {
    table_block **blocks; // TABLE_BLOCKS entries
    struct row_view {
        int row;
        cell *operator[](int column) const;
    };
    row_view operator[](int row) const { return row_view{row}; }
};

extern sheet_cells cell_table;
extern int table_rows, table_cols;
extern int max_used_row, max_used_col;
extern int *column_width;
extern int *column_precision;
extern int *column_format_kind;
extern char *column_hidden;
extern char *row_hidden;

// Column index to letters: A=0 ... Z=25, AA=26 ... ZZ=701. The text lives until the next call.
const char *column_name(int column);

// The record at (row, column), created empty if there was none. Never null.
cell *cell_at(int row, int column);
// Makes the record of the bare number in the slot of (row, column) and puts it in its place.
cell *record_for_bare(slot_word *slot, int row, int column);
// The record a slot stands for: its own, one made for a bare number, or null.
inline cell *record_in(slot_word *slot, int row, int column) {
    slot_word w = *slot;
    return is_bare(w) ? record_for_bare(slot, row, column) : record_of(w);
}
// Puts x at (row, column) as a bare number: the cell holds x as a let of the constant would
// leave it. Only in an empty slot, while no undo step is recorded, and for a number whose bare
// form is not taken for an address: false (nothing done) otherwise.
bool place_bare_number(int row, int column, double x);
// The directory entry of the tile holding row r of column c (which may be null), or null when
// the directory itself was not made.
inline tile **tile_entry_if_any(int row, int column) {
    if (static_cast<unsigned>(row) >= static_cast<unsigned>(MAX_ROWS) ||
        static_cast<unsigned>(column) >= static_cast<unsigned>(MAX_COLS))
        return nullptr;
    const table_block *b = cell_table.blocks[row >> BLOCK_SHIFT];
    if (b == nullptr) return nullptr;
    tile **dir = b->columns[column];
    if (dir == nullptr) return nullptr;
    return &dir[(row >> TILE_SHIFT) & (TILES_PER_BLOCK - 1)];
}

// The 128-row tile of column c that holds row r, or null when none was made.
inline tile *table_tile(int row, int column) {
    tile **entry = tile_entry_if_any(row, column);
    return entry != nullptr ? *entry : nullptr;
}

// The record at (row, column) if the cell exists, else null; never grows the table. A bare
// number gets its record.
inline cell *cell_if_any(int row, int column) {
    if (row < 0 || column < 0 || row >= table_rows || column >= table_cols) return nullptr;
    tile *t = table_tile(row, column);
    slot_word *slot = t != nullptr ? t->slot(row) : nullptr;
    return slot != nullptr ? record_in(slot, row, column) : nullptr;
}

// The record at (row, column) if the cell has one; null for an empty place and for a bare
// number, which gets none here: for what only records have (names, locks, formats, formulas).
inline cell *record_if_any(int row, int column) {
    if (row < 0 || column < 0 || row >= table_rows || column >= table_cols) return nullptr;
    tile *t = table_tile(row, column);
    slot_word *slot = t != nullptr ? t->slot(row) : nullptr;
    if (slot == nullptr) return nullptr;
    slot_word w = *slot;
    return is_bare(w) ? nullptr : record_of(w);
}

// Fills scratch with the record a bare number would get.
void bare_record(cell &scratch, double x, int row, int column);
// The cell at (row, column) to read only, or null: its record, or for a bare number a copy of
// the record it would get, made in scratch; no record is made.
inline const cell *cell_view(int row, int column, cell &scratch) {
    if (row < 0 || column < 0 || row >= table_rows || column >= table_cols) return nullptr;
    tile *t = table_tile(row, column);
    slot_word *slot = t != nullptr ? t->slot(row) : nullptr;
    if (slot == nullptr) return nullptr;
    slot_word w = *slot;
    if (!is_bare(w)) return record_of(w);
    bare_record(scratch, bare_number(w), row, column);
    return &scratch;
}

inline cell *sheet_cells::row_view::operator[](int column) const {
    return cell_if_any(row, column);
}
// Empties the slot at (row, column) and gives back the record that was there, or null.
cell *unlink_cell(int row, int column);
// Puts p (or nothing) in the slot at (row, column) in place of what is there: undo putting a
// record back where it was.
void place_record(int row, int column, cell *p);
// Moves the records of rows first .. last (columns first .. last) by n places, down (right)
// for n > 0 and up (left) for n < 0, and gives each its new position. The places they move
// onto must be empty, apart from those the move itself vacates.
void shift_rows(int first, int last, int n);
void shift_columns(int first, int last, int n);
// The lines from first to the table's last one (rows when rows, else columns) are about to be
// pushed off the table by an insert. False, changing nothing, when a cell there holds anything:
// a value, text, a formula, a format or a lock. Otherwise the records there, empty ones kept
// because formulas or names point at them, are taken out and released as having left from
// the table's last line: sync_references then re-points those references at the cell that
// stands there after the insert, so a range reaching the last row or column keeps reaching it.
bool clear_past_end(bool rows, int first);

// Narrows a rectangle to the part of it inside the table and the used area.
inline void clip_to_used(int &first_row, int &first_col, int &last_row, int &last_col) {
    if (first_row < 0) first_row = 0;
    if (first_col < 0) first_col = 0;
    if (last_row >= table_rows) last_row = table_rows - 1;
    if (last_col >= table_cols) last_col = table_cols - 1;
    if (last_col > max_used_col) last_col = max_used_col;
    if (last_row > max_used_row) last_row = max_used_row;
}

// What the walks below do with a bare number: make its record and pass that, pass a copy
// made in a scratch record (to read only), or pass it by.
enum class bare_walk { make_record, view, skip };

// One filled slot of a walk: its record, or for a bare number what the walk does with it.
template <bare_walk how, typename F>
inline void walk_slot(slot_word *slot, int row, int column, cell &scratch, F &f) {
    slot_word w = *slot;
    if (!is_bare(w)) {
        f(record_of(w));
    } else if constexpr (how == bare_walk::make_record) {
        f(record_for_bare(slot, row, column));
    } else if constexpr (how == bare_walk::view) {
        bare_record(scratch, bare_number(w), row, column);
        f(&scratch);
    }
}

// Calls f for every cell of the rectangle, row by row and left to right within a row; whole
// tiles that hold nothing are passed by. f may empty the slot of the record it gets.
template <bare_walk how, typename F>
void walk_cells(int first_row, int first_col, int last_row, int last_col, F f) {
    clip_to_used(first_row, first_col, last_row, last_col);
    tile **entries[MAX_COLS];
    int columns[MAX_COLS];
    cell scratch;
    for (int band = first_row & ~(TILE_ROWS - 1); band <= last_row; band += TILE_ROWS) {
        if (cell_table.blocks[band >> BLOCK_SHIFT] == nullptr) {
            band |= BLOCK_ROWS - TILE_ROWS; // on to the next block
            continue;
        }
        int count = 0;
        for (int c = first_col; c <= last_col; c++) {
            tile **entry = tile_entry_if_any(band, c);
            if (entry != nullptr && *entry != nullptr) {
                entries[count] = entry;
                columns[count++] = c;
            }
        }
        if (count == 0) continue;
        int from = band > first_row ? band : first_row;
        int to = band + TILE_ROWS - 1 < last_row ? band + TILE_ROWS - 1 : last_row;
        for (int r = from; r <= to; r++)
            for (int k = 0; k < count; k++) {
                slot_word *slot = (*entries[k])->slot(r);
                if (slot != nullptr && *slot != 0) walk_slot<how>(slot, r, columns[k], scratch, f);
            }
    }
}

// The same walk column by column, top to bottom within a column.
template <bare_walk how, typename F>
void walk_cells_by_columns(int first_row, int first_col, int last_row, int last_col, F f) {
    clip_to_used(first_row, first_col, last_row, last_col);
    cell scratch;
    for (int c = first_col; c <= last_col; c++)
        for (int band = first_row & ~(TILE_ROWS - 1); band <= last_row; band += TILE_ROWS) {
            tile **entry = tile_entry_if_any(band, c);
            if (entry == nullptr || *entry == nullptr) continue;
            int from = band > first_row ? band : first_row;
            int to = band + TILE_ROWS - 1 < last_row ? band + TILE_ROWS - 1 : last_row;
            for (int r = from; r <= to; r++) {
                slot_word *slot = (*entry)->slot(r);
                if (slot != nullptr && *slot != 0) walk_slot<how>(slot, r, c, scratch, f);
            }
        }
}

// Every cell of the rectangle as a record (bare numbers get theirs).
template <typename F>
void for_each_cell(int first_row, int first_col, int last_row, int last_col, F f) {
    walk_cells<bare_walk::make_record>(first_row, first_col, last_row, last_col, f);
}
// Every record only: bare numbers, which hold no formula, lock or mark, are passed by.
template <typename F>
void for_each_record(int first_row, int first_col, int last_row, int last_col, F f) {
    walk_cells<bare_walk::skip>(first_row, first_col, last_row, last_col, f);
}
// Every cell to read only (f gets a const cell *): bare numbers come as copies, no record made.
template <typename F>
void for_each_cell_view(int first_row, int first_col, int last_row, int last_col, F f) {
    walk_cells<bare_walk::view>(first_row, first_col, last_row, last_col, f);
}
void ensure_in_table(int &row, int &column);
// What grow_table makes: a new table of the first size, or more rows, columns or both.
enum class growth { new_table, rows, columns, both };
// False, with a message, when the table cannot grow that way.
bool grow_table(growth kind, int min_row, int min_col);
// The sheet as at start-up: no names, every cell record back on the free list, and a new table
// of the first size, however far the old one had grown.
void reset_sheet();
// Takes every cell out of the table, records and bare numbers, with the deleted-cell list, and
// gives back the tiles: the records the undo history keeps stay for it, the others are free.
// The table keeps its size and the arrays beside it their contents.
void empty_cells();
// Removes label, value, expression and format; sets CHANGED and clears HAS_VALUE.
void clear_cell(cell *c);
// A record's number, error state or formula changed by a command: each reports the change
// before it writes. drop_formula keeps the result the formula left.
void set_cell_value(cell *c, double value);
void set_cell_error(cell *c, error_code kind);
void drop_formula(cell *c);
// How a label stands in its cell: label, leftstring and rightstring.
enum class alignment { centred, left, right };
// Sets the label with an alignment. A centred label given to a cell holding a number goes to an
// empty neighbour instead. The text is copied.
void set_label(cell *c, const char *text, alignment how);
// The label's alignment flags alone.
void set_alignment(cell *c, alignment how);
// The deleted-cell list: the records released since the last recycling, in the order they
// were released, with their contents kept for a pull. release_cell puts a record taken out of
// the table on it.
void release_cell(cell *c);
// Recycles the records of the deleted-cell list past its first keep, the most recent first.
void recycle_deleted_cells(int keep = 0);
int deleted_cell_count();
// The i-th record of the deleted-cell list, the first released first.
cell *deleted_cell(int i);
// Calls f(cell *) for every record of the deleted-cell list, the most recent first.
template <typename F> void for_each_deleted_cell(F f) {
    for (int i = deleted_cell_count() - 1; i >= 0; i--)
        f(deleted_cell(i));
}
// Records put back into their slots (by undo) leave the deleted-cell list, which must not
// recycle them.
void unlist_restored_cells();
// Gives a record that is neither in the table nor kept by the undo history or the deleted-cell
// list back for reuse, with its label, formula and format freed.
void free_record(cell *c);
bool refuse_if_locked(int row, int column);
bool any_locked_in_range(int first_row, int first_col, int last_row, int last_col);

template <typename F>
void for_each_cell_by_columns(int first_row, int first_col, int last_row, int last_col, F f) {
    walk_cells_by_columns<bare_walk::make_record>(first_row, first_col, last_row, last_col, f);
}
template <typename F>
void for_each_record_by_columns(int first_row, int first_col, int last_row, int last_col, F f) {
    walk_cells_by_columns<bare_walk::skip>(first_row, first_col, last_row, last_col, f);
}
