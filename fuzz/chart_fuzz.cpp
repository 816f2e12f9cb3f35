// Charts of arbitrary sheets in rooms of any size: see chart_input.h. Each input starts from a
// fresh sheet; nothing here reads or writes files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "chart_input.h"
#include "sheet/state.h"
#include "ui/startup.h"
#include "ui/term_virtual.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    vterm_set_size(25, 80);
    start_display();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    reset_all_state();
    if (!chart_from_bytes(data, size)) abort();
    return 0;
}
