// The sheet in memory: a growable table of pointers to cell records, the per-column and
// per-row arrays beside it, and the two lists through which records are recycled.
#pragma once
#include <cstdint>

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
};

struct cell {
    double value;
    char *label;           // owned
    expr_node *expression; // owned
    uint16_t flags;
    int16_t row;
    int16_t column;
    cell *next_free;    // link on the deleted-cell or free-record list
    char *format;       // owned picture format, or null
    uint8_t error_kind; // 0 none, 1 ERROR, 2 INVALID
};

// The format of a column nobody has formatted: width, digits after the point, display kind.
constexpr int DEFAULT_COLUMN_WIDTH = 10;
constexpr int DEFAULT_COLUMN_PRECISION = 2;
constexpr int DEFAULT_COLUMN_KIND = 0;

// Most columns a sheet can have: the names A to Z and AA to ZZ.
constexpr int MAX_COLS = 702;
// Most rows a sheet can have: row numbers must stay writable in a reference.
constexpr int MAX_ROWS = 32768;

extern cell ***cell_table;
extern int table_rows, table_cols;
extern int max_used_row, max_used_col;
extern int *column_width;
extern int *column_precision;
extern int *column_format_kind;
extern char *column_hidden;
extern char *row_hidden;
extern cell *deleted_cells; // the deleted-cell list, most recent first
extern cell *free_cells;    // the free-record list

// Column index to letters: A=0 ... Z=25, AA=26 ... ZZ=701. The text lives until the next call.
const char *column_name(int column);

// The record at (row, column), created empty if there was none. Never null.
cell *cell_at(int row, int column);
// The record at (row, column) if one exists, else null; never creates or grows.
cell *cell_if_any(int row, int column);
void ensure_in_table(int &row, int &column);
// kind: 1 new table, 2 more rows, 3 more columns, 4 both. 1 on success, 0 on failure.
int grow_table(int kind, int min_row, int min_col);
// The sheet as at start-up: no names, every cell record back on the free list, and a new table
// of the first size, however far the old one had grown.
void reset_sheet();
// Removes label, value, expression and format; sets CHANGED and clears HAS_VALUE.
void clear_cell(cell *c);
// Sets the label with an alignment: 0 centred, -1 left, 1 right. A centred label given to a
// cell holding a number goes to an empty neighbour instead. The text is copied.
void set_label(cell *c, const char *text, int alignment);
// The label's alignment flags alone: 0 centred, -1 left, 1 right.
void set_alignment(cell *c, int alignment);
void release_cell(cell *c);
void recycle_deleted_cells();
void sync_references();
int refuse_if_locked(int row, int column);
int any_locked_in_range(int first_row, int first_col, int last_row, int last_col);
