// Formulas and cells back to command-language text: expressions, references, and the let,
// label and fmt lines that describe a cell. Text is appended to input_line at edit_pos unless
// the caller gives a buffer of its own.
#pragma once
#include <cstddef>
#include <string>

struct cell;
struct expr_node;

// Writes the shortest of "%.15g", "%.16g", "%.17g" that reads back as the same double, with a
// decimal point whatever the locale.
void exact_number_text(char *buf, size_t size, double value);

// Appends the tree's text; callers start with outer level 0. A null tree is written "?".
void append_expression(const expr_node *e, int outer);
// Appends one cell reference with its "$" marks, or the single-cell name defined on it.
void append_reference(int fixed, const cell *c);
// Appends the formula of the cell at (row, column) and terminates the text.
void append_cell_formula(int row, int column);
// Writes the formula of the cell at (row, column) into the caller's buffer of size bytes, cut
// to fit and terminated; input_line and edit_pos are left alone.
void cell_formula_into(char *buf, size_t size, int row, int column);

// Replace input_line by the cell's let, label and fmt lines; edit_pos goes to the end. False
// when the line did not fit input_line and was cut.
bool edit_value_line(int row, int column);
bool edit_text_line(int row, int column);
// Leaves input_line alone when the cell has no picture format.
bool edit_format_line(int row, int column);
// The line one of the three above builds, whole however long, for a file; input_line is left
// alone. Empty when the cell has no picture format and the line asked for is its fmt line.
std::string cell_line_text(bool (*edit_line)(int, int), int row, int column);
