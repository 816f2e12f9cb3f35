// Reading a cell's formula back as text.
#include "edit/decompile.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "support/sheet.h"

std::string formula_of(const char *name) {
    cell *c = cell_named(name);
    char text[INPUT_LINE_SIZE];
    cell_formula_into(text, sizeof text, c->row(), c->column());
    return text;
}
