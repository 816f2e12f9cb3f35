// Reading a cell's formula back as text.
#include "edit/decompile.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "support/sheet.h"

std::string formula_of(const char *name) {
    cell *c = cell_named(name);
    edit_pos = 0;
    append_cell_formula(c->row, c->column);
    std::string text = input_line;
    edit_pos = -1;
    return text;
}
