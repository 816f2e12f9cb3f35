// The guarded allocator. Exhausted memory and foreign blocks are fatal: the sheet cannot go on
// safely, so fatal_error offers the emergency save and ends the program. A failed `new` ends
// the same way.
#include "model/alloc.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "model/host.h"

namespace {

const double guard_value = 5.2717e-237; // an unlikely bit pattern
const size_t guard_size = 8;

bool guard_holds(void *block) {
    double g;
    memcpy(&g, static_cast<char *>(block) - guard_size, sizeof g);
    return memcmp(&g, &guard_value, sizeof g) == 0;
}

void *with_guard(void *raw) {
    memcpy(raw, &guard_value, sizeof guard_value);
    return static_cast<char *>(raw) + guard_size;
}

// Enough for the rescue's question, its stdio buffers and the lines of the data file it writes.
const size_t reserve_size = 4 << 20;
void *reserve = nullptr;
bool rescuing = false;

void new_failed() {
    memory_exhausted("no memory");
}

} // namespace

void install_memory_rescue() {
    if (reserve == nullptr) reserve = malloc(reserve_size);
    std::set_new_handler(new_failed);
}

void memory_exhausted(const char *message) {
    if (rescuing) {
        // The rescue itself ran out: nothing more can be done safely, and nothing more is
        // allocated to say so.
        static const char text[] = "no memory for the rescue\n";
        ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
        (void)ignored;
        _exit(1);
    }
    rescuing = true;
    free(reserve);
    reserve = nullptr;
    fatal_error(message);
}

void *velaxmalloc(size_t size) {
    void *raw = malloc(size + guard_size);
    if (raw == nullptr) memory_exhausted("velaxmalloc: no memory");
    return with_guard(raw);
}

void *velaxrealloc(void *block, size_t size) {
    if (block == nullptr) return velaxmalloc(size);
    if (!guard_holds(block)) fatal_error("velaxrealloc: storage not velaxmalloc'ed");
    void *raw = realloc(static_cast<char *>(block) - guard_size, size + guard_size);
    if (raw == nullptr) memory_exhausted("velaxmalloc: no memory");
    return with_guard(raw);
}

void velaxfree(void *block) {
    if (block == nullptr) fatal_error("velaxfree: NULL");
    if (!guard_holds(block)) fatal_error("velaxfree: storage not malloc'ed");
    char *raw = static_cast<char *>(block) - guard_size;
    memset(raw, 0, guard_size); // a second free of the same block is caught as foreign
    free(raw);
}

void *velaxcarve(size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    return velaxmalloc(size);
#else
    static const size_t slab_size = 64 * 1024;
    static char *next = nullptr;
    static size_t left = 0;
    size = (size + 7) & ~static_cast<size_t>(7);
    if (size > slab_size / 4) return velaxmalloc(size);
    if (left < size) {
        next = static_cast<char *>(velaxmalloc(slab_size));
        left = slab_size;
    }
    void *block = next;
    next += size;
    left -= size;
    return block;
#endif
}

char *velaxstrdup(const char *text) {
    size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(velaxmalloc(n));
    memcpy(copy, text, n);
    return copy;
}
