// The sheet commands that take more than one step: the toggle, range and row/column menus,
// the end-of-block motion, clearing cells, copying the marked cell and the shell escape.
#pragma once
#include <cstddef>

#include "ui/help.h"

// ctrl-E: reads a direction key and jumps to the end of the block of filled cells (or to the
// start of the next one).
void end_of_block();
// ctrl-T: reads a key and flips or sets one option.
void toggle_menu();
// "/": reads a key and starts a range command line, or lists the named ranges.
void range_menu();
// A command of the row and column menu: its key on the sheet, the word its question begins
// with, what it does to count rows or columns from the cursor (and to the cells, for the one
// command with a merge), and its line on the help screen. The commands of src/edit name their
// undo steps.
struct line_command {
    int key;
    const char *word;
    void (*rows)(int count);
    void (*columns)(int count);
    void (*merge)(int count); // null: the command has no m
    key_help help;
};
extern const line_command line_commands[];
extern const size_t line_command_count;
// The row of the key, or null.
const line_command *find_line_command(int key);
// a, d, i, p, s, v, z: reads r, c (or m where the command has a merge) and applies the
// command's row to count rows or columns.
void row_column_menu(int command_key, int count);
// c: copies the marked cell into count cells from the cursor, references shifted.
void copy_from_mark(int count);
// !: runs a shell command (or an interactive shell) outside screen mode.
void shell_escape();
