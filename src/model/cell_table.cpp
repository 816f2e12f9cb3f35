// The cell table: creation of records on demand, the sparse directory of tiles that holds
// them, growth of the used extent in steps of 30 rows or columns, the
// deleted-cell and free-record lists, and the repair of references after cells have left.
// Also the record-level edits every floor shares: emptying a cell and setting its label.
#include "model/cell_table.h"
#include "model/cell_format.h"

#include <cstdlib>
#include <cstring>

#include "model/alloc.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/names.h"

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

namespace {

const int growth_step = 30;
int deleted_capacity = 0; // slots of the deleted-cell array

template <typename T> T *resized(T *array, int old_count, int new_count, T fill) {
    array = static_cast<T *>(velaxrealloc(array, sizeof(T) * (new_count > 0 ? new_count : 1)));
    for (int i = old_count; i < new_count; i++)
        array[i] = fill;
    return array;
}

// The slot of (row, column), with its block, directory and tile made when missing.
slot_word &slot_made(int row, int column) {
    table_block *&b = cell_table.blocks[row >> BLOCK_SHIFT];
    if (b == nullptr) {
        b = static_cast<table_block *>(velaxmalloc(sizeof(table_block)));
        memset(b, 0, sizeof(table_block));
    }
    slot_word **&dir = b->columns[column];
    if (dir == nullptr) {
        dir = static_cast<slot_word **>(velaxmalloc(sizeof(slot_word *) * TILES_PER_BLOCK));
        memset(dir, 0, sizeof(slot_word *) * TILES_PER_BLOCK);
    }
    slot_word *&tile = dir[(row >> TILE_SHIFT) & (TILES_PER_BLOCK - 1)];
    if (tile == nullptr) {
        tile = static_cast<slot_word *>(velaxmalloc(sizeof(slot_word) * TILE_ROWS));
        memset(tile, 0, sizeof(slot_word) * TILE_ROWS);
    }
    return tile[row & (TILE_ROWS - 1)];
}

// The slot of (row, column) when its tile exists, else null.
slot_word *slot_if_any(int row, int column) {
    slot_word *tile = table_tile(row, column);
    return tile != nullptr ? &tile[row & (TILE_ROWS - 1)] : nullptr;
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

// A reference whose target still stands in its own slot already names the right cell; any
// other (released, or recycled since a deletion) is re-pointed at its recorded position. The
// record to re-point it at, or null when it stays.
cell *relinked(const cell *t) {
    if (cell_if_any(t->row, t->column) == t) return nullptr;
    return cell_at(t->row, t->column);
}

bool stands(const cell *t) {
    return cell_if_any(t->row, t->column) == t;
}

bool needs_relink(const expr_node *e) {
    while (e != nullptr) {
        if (e->op == OP_NUMBER || e->op == OP_STRING) return false;
        if (e->op == OP_REF) return !stands(e->target());
        if (is_range_op(e->op)) return !stands(e->from_target()) || !stands(e->to_target());
        if (needs_relink(e->right())) return true;
        e = e->left();
    }
    return false;
}

// True when a reference of the tree was re-pointed.
bool relink_tree(expr_node *e) {
    bool changed = false;
    while (e != nullptr) {
        if (e->op == OP_NUMBER || e->op == OP_STRING) return changed;
        if (e->op == OP_REF) {
            cell *t = relinked(e->target());
            if (t != nullptr) e->set_target(t);
            return t != nullptr || changed;
        }
        if (is_range_op(e->op)) {
            cell *from = relinked(e->from_target());
            if (from != nullptr) e->set_from_target(from);
            cell *to = relinked(e->to_target());
            if (to != nullptr) e->set_to_target(to);
            return from != nullptr || to != nullptr || changed;
        }
        if (relink_tree(e->right())) changed = true;
        e = e->left();
    }
    return changed;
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

void reset_sheet() {
    delete_all_names();
    if (cell_table.blocks != nullptr) {
        // Every record goes back to the free list before the tiles that held them are freed.
        // Bare numbers go with the tiles.
        for_each_record(0, 0, table_rows - 1, table_cols - 1, [](cell *p) {
            unlink_cell(p->row, p->column);
            release_cell(p);
        });
        recycle_deleted_cells();
        release_table_storage();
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
    scratch.row = static_cast<int32_t>(row);
    scratch.column = static_cast<int32_t>(column);
    scratch.flags = HAS_VALUE | CHANGED;
    scratch.error_kind = NO_ERROR;
}

cell *record_for_bare(slot_word *slot, int row, int column) {
    cell *c = new_record();
    bare_record(*c, bare_number(*slot), row, column);
    *slot = reinterpret_cast<slot_word>(c);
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
    slot_word &slot = slot_made(row, column);
    if (slot != 0) return false;
    slot = w;
    if (row > max_used_row) max_used_row = row;
    if (column > max_used_col) max_used_col = column;
    return true;
}

cell *cell_at(int row, int column) {
    ensure_in_table(row, column);
    slot_word &slot = slot_made(row, column);
    if (is_bare(slot)) return record_for_bare(&slot, row, column);
    if (slot == 0) {
        cell *c = new_record();
        slot = reinterpret_cast<slot_word>(c);
        journal_slot(row, column, nullptr, c);
        if (row > max_used_row) max_used_row = row;
        if (column > max_used_col) max_used_col = column;
        c->value = 0.0;
        c->label = nullptr;
        c->expression = nullptr;
        // A record made while a step is recorded has no former contents to keep.
        c->flags = journal_recording() ? JOURNALED : 0;
        c->row = static_cast<int32_t>(row);
        c->column = static_cast<int32_t>(column);
        c->error_kind = NO_ERROR;
    }
    return record_of(slot);
}

cell *unlink_cell(int row, int column) {
    slot_word *slot = slot_if_any(row, column);
    if (slot == nullptr) return nullptr;
    cell *p = record_in(slot, row, column);
    if (p != nullptr) journal_slot(row, column, p, nullptr);
    *slot = 0;
    return p;
}

void place_record(int row, int column, cell *p) {
    slot_word &slot = slot_made(row, column);
    cell *was = record_in(&slot, row, column);
    journal_slot(row, column, was, p);
    // A record taken out counts as released (the recalculation passes it by); one still on the
    // deleted-cell list is released already.
    if (was != nullptr && was != p && !(was->flags & ON_DELETE_LIST))
        was->flags |= static_cast<uint16_t>(ON_DELETE_LIST) | OFF_DELETE_LIST;
    slot = reinterpret_cast<slot_word>(p);
    if (p == nullptr) return;
    p->row = static_cast<int32_t>(row);
    p->column = static_cast<int32_t>(column);
    if (row > max_used_row) max_used_row = row;
    if (column > max_used_col) max_used_col = column;
}

void release_table_storage() {
    for (int b = 0; b < TABLE_BLOCKS; b++) {
        table_block *block = cell_table.blocks[b];
        if (block == nullptr) continue;
        for (slot_word **dir : block->columns) {
            if (dir == nullptr) continue;
            for (int t = 0; t < TILES_PER_BLOCK; t++)
                if (dir[t] != nullptr) velaxfree(dir[t]);
            velaxfree(dir);
        }
        velaxfree(block);
        cell_table.blocks[b] = nullptr;
    }
}

void shift_rows(int first, int last, int n) {
    if (n == 0 || first > last) return;
    journal_shift(true, first, last, n);
    int last_col = max_used_col < MAX_COLS ? max_used_col : MAX_COLS - 1;
    // Row by row, in the order records were made (so they are met in memory order), from the
    // far end of the move: every record lands on a slot already emptied.
    int step = n > 0 ? -1 : 1;
    slot_word *tiles[MAX_COLS];
    int band = (n > 0 ? last : first) & ~(TILE_ROWS - 1);
    for (; n > 0 ? band + TILE_ROWS - 1 >= first : band <= last; band += step * TILE_ROWS) {
        int count = 0;
        int columns[MAX_COLS];
        for (int c = 0; c <= last_col; c++)
            if ((tiles[count] = table_tile(band, c)) != nullptr) columns[count++] = c;
        // The slots of the band that comes next are asked for while this one moves: read across
        // the columns row by row, they are too many streams for the processor to foresee.
        int next = band + step * TILE_ROWS;
        if (next >= 0 && next < table_rows)
            for (int c = 0; c <= last_col; c++)
                if (slot_word *tile = table_tile(next, c))
                    for (int i = 0; i < TILE_ROWS; i += 64 / static_cast<int>(sizeof(slot_word)))
                        __builtin_prefetch(tile + i, 1);
        if (count == 0) continue;
        int low = band > first ? band : first;
        int high = band + TILE_ROWS - 1 < last ? band + TILE_ROWS - 1 : last;
        // The tile each column's records last went to, kept while the target stays in it.
        slot_word *onto[MAX_COLS];
        int onto_band[MAX_COLS];
        for (int k = 0; k < count; k++)
            onto_band[k] = -1;
        for (int r = n > 0 ? high : low; n > 0 ? r >= low : r <= high; r += step) {
            // The records of a few rows on are asked for before their rows are rewritten.
            int ahead = r + step * 8;
            if (ahead >= low && ahead <= high)
                for (int k = 0; k < count; k++) {
                    slot_word w = tiles[k][ahead & (TILE_ROWS - 1)];
                    if (w != 0 && !is_bare(w)) __builtin_prefetch(record_of(w), 1);
                }
            for (int k = 0; k < count; k++) {
                slot_word &from = tiles[k][r & (TILE_ROWS - 1)];
                if (from == 0) continue;
                slot_word w = from;
                from = 0;
                int to = r + n;
                if (onto_band[k] != to >> TILE_SHIFT) {
                    onto[k] = &slot_made(to, columns[k]) - (to & (TILE_ROWS - 1));
                    onto_band[k] = to >> TILE_SHIFT;
                }
                onto[k][to & (TILE_ROWS - 1)] = w;
                if (!is_bare(w)) record_of(w)->row = to;
            }
        }
    }
}

void shift_columns(int first, int last, int n) {
    if (n == 0 || first > last) return;
    journal_shift(false, first, last, n);
    for (int b = 0; b < TABLE_BLOCKS; b++) {
        table_block *block = cell_table.blocks[b];
        if (block == nullptr) continue;
        int step = n > 0 ? -1 : 1;
        for (int c = n > 0 ? last : first; n > 0 ? c >= first : c <= last; c += step) {
            slot_word **dir = block->columns[c];
            if (dir == nullptr) continue;
            // The column's directory moves whole when the place it goes to holds none; else
            // its records move one by one.
            slot_word **&onto = block->columns[c + n];
            bool whole = onto == nullptr;
            if (whole) {
                onto = dir;
                block->columns[c] = nullptr;
            }
            for (int t = 0; t < TILES_PER_BLOCK; t++) {
                slot_word *tile = dir[t];
                if (tile == nullptr) continue;
                for (int i = 0; i < TILE_ROWS; i++) {
                    slot_word w = tile[i];
                    if (w == 0) continue;
                    if (!whole) {
                        tile[i] = 0;
                        slot_made((b << BLOCK_SHIFT) + t * TILE_ROWS + i, c + n) = w;
                    }
                    if (!is_bare(w)) record_of(w)->column = static_cast<int32_t>(c + n);
                }
            }
        }
    }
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
    c->flags |= CHANGED;
    c->flags &= ~HAS_VALUE;
    recalc_pending++;
    sheet_modified++;
}

void set_label(cell *c, const char *text, alignment how) {
    if (c == nullptr) return;
    // A centred label cannot share a cell with a number: it goes next to it instead.
    if (how == alignment::centred && (c->flags & HAS_VALUE)) {
        cell *left = c->column > 0 ? cell_at(c->row, c->column - 1) : nullptr;
        if (left != nullptr && !(left->flags & HAS_VALUE)) {
            c = left;
            how = alignment::right;
        } else {
            if (c->column + 1 < MAX_COLS) {
                cell *right = cell_at(c->row, c->column + 1);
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
    full_redraw++;
    sheet_modified++;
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

void recycle_deleted_cells() {
    while (deleted_count > 0) {
        cell *c = deleted_cells[--deleted_count];
        // The history keeps this one, to put it back on undo.
        if (c->flags & IN_HISTORY) {
            c->flags |= OFF_DELETE_LIST;
            continue;
        }
        clear_cell(c);
        c->flags = 0;
        c->next_free = free_cells;
        free_cells = c;
    }
    // The array is given back: a whole sheet released at once must not stay held.
    if (deleted_cells != nullptr) velaxfree(deleted_cells);
    deleted_cells = nullptr;
    deleted_capacity = 0;
}

void sync_references() {
    relink_names();
    for_each_record(0, 0, max_used_row, max_used_col, [](cell *p) { relink_references(p); });
}

bool relink_references(cell *c) {
    if (c->expression == nullptr) return false;
    // The formula's former references go to the undo history before they change.
    if (journal_recording() && needs_relink(c->expression)) journal_cell(c);
    return relink_tree(c->expression);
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
