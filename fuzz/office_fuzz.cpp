// Arbitrary bytes as an .xlsx workbook, or as an .ods document when they name that kind:
// whatever the zip and its XML hold (broken members, indexes past their tables, cells far off
// the table), the read either places a sheet or refuses the file with a message, and a sheet
// placed is written back in its kind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "io/datafile.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "sheet/filekind.h"
#include "ui/startup.h"
#include "ui/term_virtual.h"

namespace {

std::string scratch(const char *name) {
    const char *dir = getenv("TMPDIR");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/vela-fuzz-" +
           std::to_string(getpid()) + "-" + name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    vterm_set_size(25, 80);
    start_display(); // messages go to the in-memory screen
    grow_table(growth::new_table, 0, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string workbook = scratch("in.xlsx"), document = scratch("in.ods"),
                             out_workbook = scratch("out.xlsx"), out_document = scratch("out.ods");
    // A document's zip names its kind in its first member; a mutated one mostly keeps it.
    bool is_document = memmem(data, size, "opendocument", 12) != nullptr;
    const std::string &in = is_document ? document : workbook;
    const std::string &out = is_document ? out_document : out_workbook;
    FILE *f = fopen(in.c_str(), "wb");
    if (f == nullptr) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    erase_sheet();
    sheet_modified = 0;
    read_file(in.c_str(), read_mode::merge);
    write_file(out.c_str(), 0, 0, max_used_row, max_used_col);
    unlink(in.c_str());
    unlink(out.c_str());
    return 0;
}
