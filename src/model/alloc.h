// The guarded allocator: every block the sheet owns (labels, formats, expression nodes, node
// strings, names) comes from here; cell records come from slabs of their own (cell_table.cpp),
// as their numbers are their places in them. Each block carries an 8-byte guard in front of it
// so that a foreign or corrupted pointer is caught before it is freed or resized.
#pragma once
#include <cstddef>

void *velaxmalloc(size_t size);
void *velaxrealloc(void *block, size_t size);
void velaxfree(void *block);

// A block that is never given back (expression nodes, which are recycled through their own
// free lists). Such blocks are carved from larger guarded blocks: no per-block overhead, and
// nodes made together lie together in memory. The sanitizer build hands out one guarded block
// per node so that a lost node still shows.
void *velaxcarve(size_t size);

// A heap copy of text, taken from the guarded allocator.
char *velaxstrdup(const char *text);

// Out of memory anywhere (here, or a failed `new` in a container of the standard library) ends
// the same way: a reserve held since start-up is given back, so that the rescue has memory to
// ask its question and write the sheet, and fatal_error offers the emergency save. Installs the
// handler of `new` and takes the reserve; the program calls it once at start.
void install_memory_rescue();
// The rescue itself, with the message to report.
[[noreturn]] void memory_exhausted(const char *message);
