// Named ranges: names given to cells and rectangles, kept attached to their cells.
#pragma once
#include <cstdio>

#include "model/expr.h"

struct named_range {
    cell_ref from;     // top-left corner
    cell_ref to;       // bottom-right corner; equal to from for a single cell
    char *name;        // owned, case kept
    named_range *next; // towards older definitions
    named_range *prev; // towards newer definitions
    bool is_range;     // defined for a range, not for a single cell
    // The lexer reads the name back as a keyword (sum, count ...), so it is never written in
    // place of its cells. The command language marks it; this module knows no keywords.
    bool reads_as_keyword;
};

// The list, newest definition first.
extern named_range *name_list;

// Adds a definition or refuses it with a message; takes ownership of name in every case. The
// new definition, or null when refused.
named_range *define_name(char *name, cell_ref first, cell_ref second, bool is_range,
                         bool reads_as_keyword);
// Removes the definition whose corners span the rectangle of the two cells; silent if none.
void undefine_name(cell *a, cell *b);
void delete_all_names();
bool any_names();
// The newest definition with exactly this name (case-sensitive), or null.
named_range *find_name(const char *text, int length);
// The newest definition whose corners are these two cells (fixed marks ignored), or null. It
// gives the name by which a cell or range is shown in the command lines of data files, in
// messages and in pointed ranges, so a name marked as read as a keyword is passed over: written
// there, it would read back as the keyword.
named_range *find_name_by_cells(cell *a, cell *b);
// The newest definition of the given kind (a range, or a single cell) on exactly these corner
// cells that the lexer reads back as a name; null when none. Formulas are printed with it.
named_range *find_name_of_kind(cell *a, cell *b, bool is_range);
// Re-points every name at the cells now standing at its recorded positions.
void relink_names();
// A copy of the whole list (the names' texts copied, the cells the same), for the journal.
named_range *copy_name_list();
void free_name_list(named_range *list);
// Puts a copy made earlier in place of the list, which is freed; the list takes ownership.
void replace_name_list(named_range *list);
// Whether the list is now as the copy has it.
bool same_name_list(const named_range *list);
size_t name_list_bytes(const named_range *list);
// The definitions as "define" lines.
void write_names(FILE *stream);
// A table of names and their definitions.
void list_names(FILE *stream);
// The name of a definition for exactly that cell, else the column letters and the row. The text
// lives until the next call.
const char *cell_name(int row, int column);
// The name of a definition for exactly that rectangle, else "A1:B2" built from cell_name.
const char *range_name(int first_row, int first_col, int last_row, int last_col);
