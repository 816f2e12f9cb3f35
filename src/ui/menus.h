// The sheet commands that take more than one step: the toggle, range and row/column menus,
// the end-of-block motion, clearing cells, copying the marked cell and the shell escape.
#pragma once

// ctrl-E: reads a direction key and jumps to the end of the block of filled cells (or to the
// start of the next one).
void end_of_block();
// ctrl-T: reads a key and flips or sets one option.
void toggle_menu();
// "/": reads a key and starts a range command line, or lists the named ranges.
void range_menu();
// a, d, i, p, s, v, z: reads r, c (or m after p) and applies the command count times.
void row_column_menu(int command_key, int count);
// x: clears count cells from the cursor, along the row or down the column by calc_order.
void clear_cells(int count);
// c: copies the marked cell into count cells from the cursor, references shifted.
void copy_from_mark(int count);
// !: runs a shell command (or an interactive shell) outside screen mode.
void shell_escape();
