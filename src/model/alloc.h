// The guarded allocator: every block the sheet owns (cell records, labels, formats, expression
// nodes, node strings, names) comes from here. Each block carries an 8-byte guard in front of
// it so that a foreign or corrupted pointer is caught before it is freed or resized.
#pragma once
#include <cstddef>

void *velaxmalloc(size_t size);
void *velaxrealloc(void *block, size_t size);
void velaxfree(void *block);

// A heap copy of text, taken from the guarded allocator.
char *velaxstrdup(const char *text);
