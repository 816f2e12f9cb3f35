// The picture formats of cells, in an open-addressed table (linear probing) keyed by the
// record's address and never more than half full. A sheet without formats has no table, and
// looking a cell up in it costs one test.
#include "model/cell_format.h"

#include <cstdint>
#include <cstring>

#include "model/alloc.h"

namespace {

struct format_entry {
    const cell *owner; // null for an empty slot
    char *format;
};

struct format_table {
    format_entry *slots;
    size_t mask; // slot count - 1, the count a power of two
    size_t used;
};
format_table formats = {nullptr, 0, 0};

size_t home_slot(const cell *c) {
    uint64_t bits = reinterpret_cast<uintptr_t>(c) >> 3;
    bits *= 0x9e3779b97f4a7c15ULL;
    return static_cast<size_t>(bits >> 32) & formats.mask;
}

// The slot of the cell, or the empty slot where it would go.
size_t slot_of(const cell *c) {
    size_t i = home_slot(c);
    while (formats.slots[i].owner != nullptr && formats.slots[i].owner != c)
        i = (i + 1) & formats.mask;
    return i;
}

void grow() {
    format_entry *old = formats.slots;
    size_t old_count = old != nullptr ? formats.mask + 1 : 0;
    size_t count = old_count != 0 ? old_count * 2 : 64;
    formats.slots = static_cast<format_entry *>(velaxmalloc(count * sizeof(format_entry)));
    memset(formats.slots, 0, count * sizeof(format_entry));
    formats.mask = count - 1;
    for (size_t i = 0; i < old_count; i++)
        if (old[i].owner != nullptr) formats.slots[slot_of(old[i].owner)] = old[i];
    if (old != nullptr) velaxfree(old);
}

// Empties slot i and moves up the entries after it that could no longer be found.
void remove_slot(size_t i) {
    size_t j = i;
    for (;;) {
        formats.slots[i] = format_entry{nullptr, nullptr};
        for (;;) {
            j = (j + 1) & formats.mask;
            if (formats.slots[j].owner == nullptr) return;
            size_t k = home_slot(formats.slots[j].owner);
            // An entry whose home lies cyclically in (i, j] is still reached from its home.
            bool reached = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!reached) break;
        }
        formats.slots[i] = formats.slots[j];
        i = j;
    }
}

} // namespace

const char *cell_format(const cell *c) {
    if (formats.used == 0) return nullptr;
    return formats.slots[slot_of(c)].format;
}

void set_cell_format(cell *c, char *format) {
    if (formats.used != 0) {
        size_t i = slot_of(c);
        if (formats.slots[i].owner != nullptr) {
            velaxfree(formats.slots[i].format);
            remove_slot(i);
            formats.used--;
        }
    }
    if (format == nullptr) {
        // The last format gone, the table goes too: a sheet without formats has none.
        if (formats.used == 0 && formats.slots != nullptr) {
            velaxfree(formats.slots);
            formats = format_table{nullptr, 0, 0};
        }
        return;
    }
    if ((formats.used + 1) * 2 > (formats.slots != nullptr ? formats.mask + 1 : 0)) grow();
    formats.slots[slot_of(c)] = format_entry{c, format};
    formats.used++;
}
