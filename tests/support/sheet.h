// Test helpers that let a test say what a user would say: run a command line, read a cell.
// Typing keys and reading the screen are in support/screen.h.
#pragma once
#include <string>

struct cell;

// The whole program back at its start-up state (reset_all_state): an empty sheet with the
// start-up defaults, the cursor at A0, no file name, and the host's record forgotten.
void fresh_sheet();
// Puts the line into input_line and parses it; returns what parse_line returns.
bool run_line(const std::string &line);
// The cell at a position written as the command language writes it ("B12"), created if empty.
cell *cell_named(const char *name);
double value_of(const char *name);
// The cell's label, or nullptr when it has none.
const char *label_of(const char *name);
// The cell's formula as the command language writes it (empty when it has none).
std::string formula_of(const char *name);
// A value or a label stored straight into the cell's record, as evaluation leaves them: no
// formula, no recalculation, no alignment rules. A label replaces the one there. The cell is
// returned.
cell *store_value(const char *name, double value);
cell *store_label(const char *name, const char *text);
// Text the engine hands over (owned, from the guarded allocator) as a string; the text is
// released. "<none>" stands for no text.
std::string taken_text(char *text);
