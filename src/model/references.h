// Reference repair: formulas and named ranges name records, and a record that leaves the table
// (its lines deleted, its cell cleared away) must not stay named. These re-point such references
// at the cells standing at their places now.
#pragma once

struct cell;
struct expr_node;

// Points one reference of the formula of owner (corner 0 a cell, 1 a range's first corner, 2
// its last) at target, reporting the change of owner first: for commands that move what
// formulas name.
void point_reference(cell *owner, expr_node *node, int corner, cell *target);

// Re-points every reference of every formula and named range whose cell has left the table at
// the cell now standing at that cell's position (made empty when there is none).
void sync_references();
// The same for the formula of one cell; true when a reference of it was re-pointed.
bool relink_references(cell *c);
// References to deleted cells that a deletion of lines re-pointed at the cells now at their
// places (a range counts when it reaches cells it did not cover), and where they stand: the
// first formula in rows-then-columns order, and the first that now names its own cell (-1 when
// none), both at their places once the lines have closed up.
struct relink_report {
    long references = 0;
    int first_row = 0, first_col = 0;
    int self_row = -1, self_col = -1;
};
// Before a deletion of lines synchronises references: rows are synchronised after they close
// up, columns before. relinking_seen gives what was found since and stops watching.
void watch_relinking(bool rows, int first, int count);
relink_report relinking_seen();
// Forgets a watch left open.
void reset_relinking();
