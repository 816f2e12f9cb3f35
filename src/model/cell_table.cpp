// The cell table: creation of records on demand, the sparse directory of tiles that holds
// them, growth of the used extent in steps of 30 rows or columns, and the deleted-cell and
// free-record lists (the references to cells that have left are repaired in references.cpp).
// Also the record-level edits every floor shares: emptying a cell and setting its label.
#include "model/cell_table.h"
#include "model/cell_format.h"
#include "model/cell_table_inside.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "model/alloc.h"
#include "model/area.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"
#include "model/references.h"

sheet_cells cell_table = {nullptr};
int table_rows = 0, table_cols = 0;
int max_used_row = 0, max_used_col = 0;
int *column_width = nullptr;
int *column_precision = nullptr;
int *column_format_kind = nullptr;
char *column_hidden = nullptr;
char *row_hidden = nullptr;
cell **deleted_cells = nullptr;
int deleted_count = 0;
cell *free_cells = nullptr;
cell **record_slabs = nullptr;
tile **tile_list = nullptr;

namespace {

const int growth_step = 30;
int deleted_capacity = 0; // slots of the deleted-cell array

template <typename T> T *resized(T *array, int old_count, int new_count, T fill) {
    array = static_cast<T *>(velaxrealloc(array, sizeof(T) * (new_count > 0 ? new_count : 1)));
    for (int i = old_count; i < new_count; i++)
        array[i] = fill;
    return array;
}

uint32_t tile_count = 0, tile_capacity = 0;
// A window is the 128 rows a tile holds: window k is rows k * 128 on.
constexpr int WINDOWS_PER_BLOCK_SHIFT = BLOCK_SHIFT - TILE_SHIFT;

// The directory entry of the tile holding the 128 rows from window * 128 on in column, with
// its block and directory made when missing.
tile *&tile_entry(int window, int column) {
    table_block *&b = cell_table.blocks[window >> WINDOWS_PER_BLOCK_SHIFT];
    if (b == nullptr) {
        b = static_cast<table_block *>(velaxmalloc(sizeof(table_block)));
        memset(b, 0, sizeof(table_block));
    }
    tile **&dir = b->columns[column];
    if (dir == nullptr) {
        dir = static_cast<tile **>(velaxmalloc(sizeof(tile *) * TILES_PER_BLOCK));
        memset(dir, 0, sizeof(tile *) * TILES_PER_BLOCK);
    }
    return dir[window & (TILES_PER_BLOCK - 1)];
}

tile *new_tile(bool sparse) {
    size_t bytes = sizeof(tile) + sizeof(slot_word) * (sparse ? SPARSE_ROOM : TILE_ROWS);
    tile *t = static_cast<tile *>(velaxmalloc(bytes));
    memset(t, 0, bytes);
    t->sparse = sparse;
    return t;
}

// The slot of (row, column) to write: its tile is made (sparse) when missing, and made dense
// when it is sparse, holds nothing at the row and has no free slot. holder, when given, gets
// the tile. A sparse tile's slot handed out empty stays free until something is written in it.
slot_word *slot_made(int row, int column, tile **holder = nullptr) {
    tile *&entry = tile_entry(row >> TILE_SHIFT, column);
    if (entry == nullptr) {
        if (tile_count == UINT32_MAX) fatal_error("slot_made: too many tiles");
        if (tile_count == tile_capacity) {
            tile_capacity = tile_capacity == 0 ? 256 : tile_capacity * 2;
            tile_list =
                static_cast<tile **>(velaxrealloc(tile_list, sizeof(tile *) * tile_capacity));
        }
        entry = new_tile(true);
        entry->number = tile_count;
        entry->first_row = row & ~(TILE_ROWS - 1);
        entry->column = column;
        tile_list[tile_count++] = entry;
    }
    tile *t = entry;
    uint32_t p = t->place(row);
    if (t->sparse) {
        int free_at = -1;
        for (int i = 0; i < SPARSE_ROOM; i++) {
            if (t->slots[i] == 0) {
                if (free_at < 0) free_at = i;
            } else if (t->keys[i] == p) {
                if (holder != nullptr) *holder = t;
                return &t->slots[i];
            }
        }
        if (free_at >= 0) {
            t->keys[free_at] = static_cast<uint8_t>(p);
            if (holder != nullptr) *holder = t;
            return &t->slots[free_at];
        }
        tile *dense = new_tile(false);
        dense->number = t->number;
        dense->first_row = t->first_row;
        dense->column = t->column;
        dense->turn = t->turn;
        for (int i = 0; i < SPARSE_ROOM; i++)
            dense->slots[t->keys[i]] = t->slots[i];
        tile_list[t->number] = dense;
        entry = dense;
        velaxfree(t);
        t = dense;
    }
    if (holder != nullptr) *holder = t;
    return &t->slots[p];
}

// The slot of (row, column) when its tile exists, else null.
slot_word *slot_if_any(int row, int column) {
    tile *t = table_tile(row, column);
    return t != nullptr ? t->slot(row) : nullptr;
}

// A record that goes into the slot of row in tile t, or out of the table from (row, column).
void seat(cell *c, const tile *t, int row) {
    c->where = t->number;
    c->seat =
        static_cast<uint8_t>(IN_TILE | ((static_cast<uint32_t>(row) + t->turn) & (TILE_ROWS - 1)));
}
void leave_at(cell *c, int row, int column) {
    c->where = (static_cast<uint32_t>(row) << 10) | static_cast<uint32_t>(column);
    c->seat = 0;
}

// What stands in the slot of row in tile from goes to (to, column), whose slot is empty. The
// source is emptied first: a sparse tile moving a row within itself has a free slot for it.
void move_slot(tile *from, int row, int to, int column) {
    slot_word *source = from->slot(row);
    if (source == nullptr || *source == 0) return;
    slot_word w = *source;
    *source = 0;
    tile *onto = nullptr;
    *slot_made(to, column, &onto) = w;
    if (!is_bare(w)) seat(record_of(w), onto, to);
}

// The slabs so far, and the next unused record of the newest one.
int slab_count = 0, slab_capacity = 0;
cell *next_record = nullptr;
int records_left = 0;

cell *new_record() {
    static_assert(sizeof(cell) == 32, "a record is 32 bytes: its number is its place in a slab");
    if (free_cells != nullptr) {
        cell *c = free_cells;
        free_cells = c->next_free;
        return c;
    }
    if (records_left == 0) {
        const size_t slab_bytes = size_t{1} << RECORD_SLAB_SHIFT;
        if (static_cast<uint64_t>(slab_count) >= (uint64_t{1} << (32 - RECORDS_PER_SLAB_SHIFT)))
            fatal_error("new_record: too many cell records");
        if (slab_count == slab_capacity) {
            slab_capacity = slab_capacity == 0 ? 64 : slab_capacity * 2;
            record_slabs = static_cast<cell **>(
                velaxrealloc(record_slabs, sizeof(cell *) * static_cast<size_t>(slab_capacity)));
        }
        // One slab at a time: taken in larger pieces, the whole program measured more memory.
        void *memory = nullptr;
        if (posix_memalign(&memory, slab_bytes, slab_bytes) != 0)
            fatal_error("new_record: no memory");
        cell *slab = static_cast<cell *>(memory);
        uint32_t index = static_cast<uint32_t>(slab_count);
        memcpy(slab, &index, sizeof index);
        record_slabs[slab_count++] = slab;
        next_record = slab + 1; // the first place holds the slab's index
        records_left = (1 << RECORDS_PER_SLAB_SHIFT) - 1;
    }
    records_left--;
    return next_record++;
}

} // namespace

const char *column_name(int column) {
    static char name[3];
    if (column < 0) column = 0;
    if (column >= MAX_COLS) column = MAX_COLS - 1;
    if (column < 26) {
        name[0] = static_cast<char>('A' + column);
        name[1] = '\0';
    } else {
        name[0] = static_cast<char>('A' - 1 + column / 26);
        name[1] = static_cast<char>('A' + column % 26);
        name[2] = '\0';
    }
    return name;
}

bool grow_table(growth kind, int min_row, int min_col) {
    int old_rows = table_rows, old_cols = table_cols;
    int new_rows = table_rows, new_cols = table_cols;
    if (kind == growth::new_table) {
        old_rows = old_cols = 0;
        min_row = min_col = 0;
        new_rows = screen_lines() - 3;
        if (new_rows < 100) new_rows = 100;
        new_cols = (screen_cols() - 4) / 10;
        if (new_cols < 30) new_cols = 30;
    }
    if (kind == growth::rows || kind == growth::both) {
        if (old_rows >= MAX_ROWS) {
            show_message("The table can't be any longer");
            return false;
        }
        new_rows = old_rows < min_row ? min_row + growth_step : old_rows + growth_step;
        if (new_rows > MAX_ROWS) new_rows = MAX_ROWS;
    }
    if (kind == growth::columns || kind == growth::both) {
        if (kind == growth::columns && (old_cols >= MAX_COLS || min_col >= MAX_COLS)) {
            show_message("The table can't be any wider");
            return false;
        }
        new_cols = old_cols < min_col ? min_col + growth_step : old_cols + growth_step;
        if (new_cols > MAX_COLS) new_cols = MAX_COLS;
    }
    if (kind == growth::new_table) {
        // A new sheet starts from an empty directory; blocks are made as cells arrive.
        cell_table.blocks =
            static_cast<table_block **>(velaxmalloc(sizeof(table_block *) * TABLE_BLOCKS));
        memset(cell_table.blocks, 0, sizeof(table_block *) * TABLE_BLOCKS);
    }
    if (kind != growth::columns)
        row_hidden =
            resized<char>(kind == growth::new_table ? nullptr : row_hidden, old_rows, new_rows, 0);
    if (kind != growth::rows) {
        column_width = resized<int>(kind == growth::new_table ? nullptr : column_width, old_cols,
                                    new_cols, DEFAULT_COLUMN_WIDTH);
        column_precision = resized<int>(kind == growth::new_table ? nullptr : column_precision,
                                        old_cols, new_cols, DEFAULT_COLUMN_PRECISION);
        column_format_kind = resized<int>(kind == growth::new_table ? nullptr : column_format_kind,
                                          old_cols, new_cols, DEFAULT_COLUMN_KIND);
        column_hidden = resized<char>(kind == growth::new_table ? nullptr : column_hidden, old_cols,
                                      new_cols, 0);
    }
    full_redraw++;
    table_cols = new_cols;
    table_rows = new_rows;
    return true;
}

namespace {

// The record released last leaves the deleted-cell list for reuse, unless the history keeps it
// to put back on undo.
void recycle_last_deleted() {
    cell *c = deleted_cells[--deleted_count];
    if (c->flags & IN_HISTORY) {
        c->flags |= OFF_DELETE_LIST;
        return;
    }
    // Its label may have spilled over cells that are drawn again.
    if (c->label != nullptr) full_redraw++;
    free_record(c);
}

} // namespace

void empty_cells() {
    // Cells released before must not be pulled back into what comes next.
    recycle_deleted_cells();
    if (cell_table.blocks == nullptr) return;
    // Every record goes back to the free list before the tiles that held them are freed.
    // Bare numbers go with the tiles.
    // Each is recycled as it leaves, so the free list takes them in the order of the walk.
    for_each_record(0, 0, table_rows - 1, table_cols - 1, [](cell *p) {
        unlink_cell(p->row(), p->column());
        release_cell(p);
        recycle_last_deleted();
    });
    recycle_deleted_cells();
    release_table_storage();
}

void reset_sheet() {
    reset_relinking();
    delete_all_names();
    if (cell_table.blocks != nullptr) {
        empty_cells();
        velaxfree(cell_table.blocks);
        cell_table.blocks = nullptr;
        // The arrays beside the table are made and grown with it.
        velaxfree(row_hidden);
        velaxfree(column_width);
        velaxfree(column_precision);
        velaxfree(column_format_kind);
        velaxfree(column_hidden);
    }
    table_rows = table_cols = 0;
    max_used_row = max_used_col = 0;
    grow_table(growth::new_table, 0, 0);
}

void ensure_in_table(int &row, int &column) {
    if (row < 0) row = 0;
    if (column < 0) column = 0;
    if (row >= table_rows) {
        if (column >= table_cols)
            grow_table(growth::both, row, column);
        else
            grow_table(growth::rows, row, 0);
        if (row >= table_rows) row = table_rows - 1;
    } else if (column >= table_cols) {
        if (!grow_table(growth::columns, 0, column)) column = table_cols - 1;
    }
    if (column >= table_cols) column = table_cols - 1;
}

void bare_record(cell &scratch, double x, int row, int column) {
    scratch.value = x;
    scratch.label = nullptr;
    scratch.expression = nullptr;
    leave_at(&scratch, row, column);
    scratch.flags = HAS_VALUE | CHANGED;
    scratch.error_kind = NO_ERROR;
}

cell *record_for_bare(slot_word *slot, int row, int column) {
    cell *c = new_record();
    bare_record(*c, bare_number(*slot), row, column);
    *slot = reinterpret_cast<slot_word>(c);
    seat(c, table_tile(row, column), row);
    return c;
}

bool place_bare_number(int row, int column, double x) {
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    slot_word w = bits + bare_offset;
    if (!is_bare(w) || journal_recording()) return false;
    if (row < 0 || column < 0 || row >= MAX_ROWS || column >= MAX_COLS) return false;
    int r = row, c = column;
    ensure_in_table(r, c);
    if (r != row || c != column) return false; // the table could not grow to it
    slot_word *slot = slot_made(row, column);
    if (*slot != 0) return false;
    *slot = w;
    if (row > max_used_row) max_used_row = row;
    if (column > max_used_col) max_used_col = column;
    journal_bare(row, column);
    return true;
}

cell *cell_at(int row, int column) {
    ensure_in_table(row, column);
    tile *t = nullptr;
    slot_word &slot = *slot_made(row, column, &t);
    if (is_bare(slot)) return record_for_bare(&slot, row, column);
    if (slot == 0) {
        cell *c = new_record();
        slot = reinterpret_cast<slot_word>(c);
        if (row > max_used_row) max_used_row = row;
        if (column > max_used_col) max_used_col = column;
        c->value = 0.0;
        c->label = nullptr;
        c->expression = nullptr;
        // A record made while a step is recorded has no former contents to keep.
        c->flags = journal_recording() ? JOURNALED : 0;
        seat(c, t, row);
        c->error_kind = NO_ERROR;
        // Reported once empty, so that the journal sees a record that holds nothing.
        journal_slot(row, column, nullptr, c);
    }
    return record_of(slot);
}

cell *unlink_cell(int row, int column) {
    slot_word *slot = slot_if_any(row, column);
    if (slot == nullptr) return nullptr;
    cell *p = record_in(slot, row, column);
    if (p != nullptr) {
        journal_slot(row, column, p, nullptr);
        leave_at(p, row, column);
    }
    *slot = 0;
    return p;
}

void place_record(int row, int column, cell *p) {
    tile *t = nullptr;
    slot_word &slot = *slot_made(row, column, &t);
    cell *was = record_in(&slot, row, column);
    journal_slot(row, column, was, p);
    if (was != nullptr && was != p) {
        leave_at(was, row, column);
        // A record taken out counts as released (the recalculation passes it by); one still on
        // the deleted-cell list is released already.
        if (!(was->flags & ON_DELETE_LIST))
            was->flags |= static_cast<uint16_t>(ON_DELETE_LIST) | OFF_DELETE_LIST;
    }
    slot = reinterpret_cast<slot_word>(p);
    if (p == nullptr) return;
    seat(p, t, row);
    if (row > max_used_row) max_used_row = row;
    if (column > max_used_col) max_used_col = column;
}

void release_table_storage() {
    for (int b = 0; b < TABLE_BLOCKS; b++) {
        table_block *block = cell_table.blocks[b];
        if (block == nullptr) continue;
        for (tile **dir : block->columns)
            if (dir != nullptr) velaxfree(dir);
        velaxfree(block);
        cell_table.blocks[b] = nullptr;
    }
    for (uint32_t i = 0; i < tile_count; i++)
        velaxfree(tile_list[i]);
    if (tile_list != nullptr) velaxfree(tile_list);
    tile_list = nullptr;
    tile_count = tile_capacity = 0;
}

namespace {

// Rows first .. last of column move by n slot by slot, from the far end of the move.
void shift_slots(int first, int last, int n, int column) {
    if (n > 0) {
        for (int r = last; r >= first; r--) {
            tile *t = table_tile(r, column);
            if (t == nullptr)
                r &= ~(TILE_ROWS - 1); // on to the tile above
            else
                move_slot(t, r, r + n, column);
        }
    } else {
        for (int r = first; r <= last; r++) {
            tile *t = table_tile(r, column);
            if (t == nullptr)
                r |= TILE_ROWS - 1; // on to the tile below
            else
                move_slot(t, r, r + n, column);
        }
    }
}

// The tile of window k goes to window k + q, whose tile (empty, or none) takes its place.
void trade_tiles(tile *t, int k, int q, int column) {
    tile *&here = tile_entry(k, column);
    tile *&there = tile_entry(k + q, column);
    tile *empty = there;
    there = t;
    t->first_row = (k + q) << TILE_SHIFT;
    here = empty;
    if (empty != nullptr) empty->first_row = k << TILE_SHIFT;
}

// Every row of columns 0 .. last_col from window k0 through window last_window moves by n; the
// rows after them hold nothing. Each tile hands the n mod 128 rows that leave it to the tile
// that will hold them, turns so its other rows read n further on, and moves n / 128 windows
// on, trading places with the empty tile (or none) there. Down, the walk starts at the last
// tile, so the tile that takes the rows handed on has turned already and holds nothing in
// their slots; up, it starts at the first. The walk goes window by window across the columns:
// the tiles of a window and the records of its rows lie close together in memory.
void turn_tiles(int k0, int last_window, int n, int last_col) {
    bool down = n > 0;
    int d = down ? n : -n;
    int q = d >> TILE_SHIFT, m = d & (TILE_ROWS - 1);
    int step = down ? -1 : 1;
    uint32_t turn_by = down ? 0u - static_cast<uint32_t>(m) : static_cast<uint32_t>(m);
    int from_block = (down ? last_window : k0) >> WINDOWS_PER_BLOCK_SHIFT;
    int to_block = (down ? k0 : last_window) >> WINDOWS_PER_BLOCK_SHIFT;
    // The rows that leave a tile: its last m going down, its first m going up.
    int leave_from = down ? TILE_ROWS - m : 0;
    tile **dirs[MAX_COLS];
    int columns[MAX_COLS];
    for (int b = from_block; down ? b >= to_block : b <= to_block; b += step) {
        const table_block *block = cell_table.blocks[b];
        if (block == nullptr) continue;
        int count = 0;
        for (int c = 0; c <= last_col; c++)
            if ((dirs[count] = block->columns[c]) != nullptr) columns[count++] = c;
        int low = b << WINDOWS_PER_BLOCK_SHIFT, high = low + TILES_PER_BLOCK - 1;
        if (low < k0) low = k0;
        if (high > last_window) high = last_window;
        for (int k = down ? high : low; down ? k >= low : k <= high; k += step) {
            int base = k << TILE_SHIFT;
            // Every tile is a few cache misses away from the last: the heads of the tiles three
            // windows on, the slots that leave those two windows on and the records in the
            // slots that leave those one window on are asked for while these move.
            for (int ahead = 3; ahead >= 1 && m > 0; ahead--) {
                int a = k + ahead * step;
                if (a < low || a > high) continue;
                for (int i = 0; i < count; i++) {
                    tile *t = dirs[i][a & (TILES_PER_BLOCK - 1)];
                    if (t == nullptr) continue;
                    if (ahead == 3) {
                        __builtin_prefetch(t, 1);
                        continue;
                    }
                    slot_word *leaving = t->slot((a << TILE_SHIFT) + leave_from);
                    if (leaving == nullptr) continue;
                    if (ahead == 2)
                        __builtin_prefetch(leaving, 1);
                    else if (*leaving != 0 && !is_bare(*leaving))
                        __builtin_prefetch(record_of(*leaving), 1);
                }
            }
            for (int i = 0; i < count; i++) {
                tile *t = dirs[i][k & (TILES_PER_BLOCK - 1)];
                if (t == nullptr) continue;
                for (int j = leave_from; j < leave_from + m; j++)
                    move_slot(t, base + j, base + j + n, columns[i]);
                t->turn = (t->turn + turn_by) & (TILE_ROWS - 1);
                if (q > 0) trade_tiles(t, k, down ? q : -q, columns[i]);
            }
        }
    }
}

// True when no row after last holds anything in columns 0 .. last_col. The used extent may
// reach further than the cells do (an undo puts it back before the step's end).
bool nothing_after(int last, int last_col) {
    for (int c = 0; c <= last_col; c++)
        for (int r = last + 1; r <= max_used_row; r++) {
            tile *t = table_tile(r, c);
            if (t == nullptr) {
                r |= TILE_ROWS - 1;
                continue;
            }
            slot_word *slot = t->slot(r);
            if (slot != nullptr && *slot != 0) return false;
        }
    return true;
}

} // namespace

void shift_rows(int first, int last, int n) {
    if (n == 0 || first > last) return;
    journal_shift(true, first, last, n);
    int last_col = max_used_col < MAX_COLS ? max_used_col : MAX_COLS - 1;
    if (last < max_used_row && !nothing_after(last, last_col)) {
        // Rows after the moved ones stay: slot by slot.
        for (int c = 0; c <= last_col; c++)
            shift_slots(first, last, n, c);
        return;
    }
    // Everything from first on moves. The rows down to the next tile's start go slot by slot;
    // the whole tiles after them turn. Down, the tiles go first and leave the rows the slots
    // move onto empty; up, the slots go first and empty the rows the tiles hand over to.
    int aligned = (first + TILE_ROWS - 1) & ~(TILE_ROWS - 1);
    int before_tiles = aligned - 1 < last ? aligned - 1 : last;
    if (n > 0 && aligned <= last)
        turn_tiles(aligned >> TILE_SHIFT, last >> TILE_SHIFT, n, last_col);
    for (int c = 0; c <= last_col; c++)
        shift_slots(first, before_tiles, n, c);
    if (n < 0 && aligned <= last)
        turn_tiles(aligned >> TILE_SHIFT, last >> TILE_SHIFT, n, last_col);
}

void shift_columns(int first, int last, int n) {
    if (n == 0 || first > last) return;
    journal_shift(false, first, last, n);
    for (int b = 0; b < TABLE_BLOCKS; b++) {
        table_block *block = cell_table.blocks[b];
        if (block == nullptr) continue;
        int step = n > 0 ? -1 : 1;
        for (int c = n > 0 ? last : first; n > 0 ? c >= first : c <= last; c += step) {
            tile **dir = block->columns[c];
            if (dir == nullptr) continue;
            // The column's directory moves whole when the place it goes to holds none, and its
            // tiles take the new column; else its cells move one by one.
            tile **&onto = block->columns[c + n];
            if (onto == nullptr) {
                onto = dir;
                block->columns[c] = nullptr;
                for (int k = 0; k < TILES_PER_BLOCK; k++)
                    if (dir[k] != nullptr) dir[k]->column = c + n;
                continue;
            }
            for (int k = 0; k < TILES_PER_BLOCK; k++) {
                tile *t = dir[k];
                if (t == nullptr) continue;
                for (int r = t->first_row; r < t->first_row + TILE_ROWS; r++)
                    move_slot(t, r, r, c + n);
            }
        }
    }
}

bool clear_past_end(bool rows, int first) {
    int first_row = rows ? first : 0, first_col = rows ? 0 : first;
    bool holds = false;
    for_each_cell_view(first_row, first_col, MAX_ROWS - 1, MAX_COLS - 1, [&holds](const cell *p) {
        if ((p->flags & (HAS_VALUE | LOCKED)) || p->label != nullptr || p->expression != nullptr ||
            cell_format(p) != nullptr)
            holds = true;
    });
    if (holds) return false;
    // The readers index cannot follow references moved from past the end back onto the last
    // line.
    journal_note_everything();
    for_each_record(first_row, first_col, MAX_ROWS - 1, MAX_COLS - 1, [rows](cell *p) {
        int row = p->row(), column = p->column();
        unlink_cell(row, column);
        leave_at(p, rows ? MAX_ROWS - 1 : row, rows ? column : MAX_COLS - 1);
        release_cell(p);
    });
    return true;
}

void set_alignment(cell *c, alignment how) {
    journal_cell(c);
    if (how == alignment::left)
        c->flags |= FLUSH_LEFT;
    else
        c->flags &= ~FLUSH_LEFT;
    if (how == alignment::centred)
        c->flags |= CENTRED;
    else
        c->flags &= ~CENTRED;
}

void set_cell_value(cell *c, double value) {
    journal_cell(c);
    c->value = value;
}

void set_cell_error(cell *c, error_code kind) {
    journal_cell(c);
    c->error_kind = kind;
}

void drop_formula(cell *c) {
    if (c->expression == nullptr) return;
    journal_cell(c);
    free_expression(c->expression);
    c->expression = nullptr;
    c->flags &= ~STRING_FORMULA;
}

void clear_cell(cell *c) {
    if (c == nullptr) return;
    journal_cell(c);
    set_label(c, "", alignment::left);
    c->value = 0.0;
    free_expression(c->expression);
    c->expression = nullptr;
    set_cell_format(c, nullptr);
    // The error belonged to the contents just dropped: a number filled or pulled into the
    // cell must not show as ERROR, nor make the formulas that read it INVALID.
    c->error_kind = NO_ERROR;
    c->flags &= ~HAS_VALUE;
}

void set_label(cell *c, const char *text, alignment how) {
    if (c == nullptr) return;
    // A centred label cannot share a cell with a number: it goes next to it instead.
    if (how == alignment::centred && (c->flags & HAS_VALUE)) {
        cell *left = c->column() > 0 ? cell_at(c->row(), c->column() - 1) : nullptr;
        if (left != nullptr && !(left->flags & HAS_VALUE)) {
            c = left;
            how = alignment::right;
        } else {
            if (c->column() + 1 < MAX_COLS) {
                cell *right = cell_at(c->row(), c->column() + 1);
                if (!(right->flags & HAS_VALUE)) c = right;
            }
            how = alignment::left;
        }
    }
    journal_cell(c);
    char *label = text != nullptr && text[0] != '\0' ? velaxstrdup(text) : nullptr;
    if (c->label != nullptr) velaxfree(c->label);
    c->label = label;
    set_alignment(c, how);
    // A label may spill over its neighbours.
    full_redraw++;
}

void release_cell(cell *c) {
    if (deleted_count == deleted_capacity) {
        deleted_capacity = deleted_capacity == 0 ? 64 : deleted_capacity * 2;
        deleted_cells =
            static_cast<cell **>(velaxrealloc(deleted_cells, sizeof(cell *) * deleted_capacity));
    }
    deleted_cells[deleted_count++] = c;
    c->flags |= ON_DELETE_LIST;
    c->flags &= ~LOCKED;
}

void recycle_deleted_cells(int keep) {
    while (deleted_count > keep)
        recycle_last_deleted();
    if (keep > 0) return;
    // The array is given back: a whole sheet released at once must not stay held.
    if (deleted_cells != nullptr) velaxfree(deleted_cells);
    deleted_cells = nullptr;
    deleted_capacity = 0;
}

bool refuse_if_locked(int row, int column) {
    cell *c = record_if_any(row, column);
    if (c == nullptr || !(c->flags & LOCKED)) return false;
    show_message("Cell %s%d is locked", column_name(column), row);
    return true;
}

bool any_locked_in_range(int first_row, int first_col, int last_row, int last_col) {
    bool found = false;
    for_each_record(first_row, first_col, last_row, last_col, [&found](cell *p) {
        if (p->flags & LOCKED) found = true;
    });
    return found;
}

int deleted_cell_count() {
    return deleted_count;
}

cell *deleted_cell(int i) {
    return deleted_cells[i];
}

void unlist_restored_cells() {
    int kept = 0;
    for (int i = 0; i < deleted_count; i++) {
        cell *p = deleted_cells[i];
        if (cell_if_any(p->row(), p->column()) == p)
            p->flags &= ~ON_DELETE_LIST;
        else
            deleted_cells[kept++] = p;
    }
    deleted_count = kept;
}

void free_record(cell *c) {
    if (c->label != nullptr) velaxfree(c->label);
    free_expression(c->expression);
    set_cell_format(c, nullptr);
    c->label = nullptr;
    c->expression = nullptr;
    c->flags = 0;
    c->next_free = free_cells;
    free_cells = c;
}
