// Arbitrary data files: each input is written to a scratch file and read as a sheet, with any
// bytes (NUL bytes, long lines, unterminated strings), then recalculated. Lines that would read
// other files or name far-away cells are dropped first; commands that write files or run
// programs meet the reader's permission question, which nobody answers here.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "eval/recalc.h"
#include "fuzz_lines.h"
#include "io/datafile.h"
#include "model/cell_table.h"
#include "ui/startup.h"
#include "ui/term_virtual.h"

namespace {

char scratch[] = "/tmp/vela-datafile-fuzz-XXXXXX";

void remove_scratch() {
    unlink(scratch);
}

bool keep(const std::string &line) {
    if (touches_files(line.c_str())) return false;
    snprintf(input_line, sizeof input_line, "%s", line.c_str());
    return !names_far_cells();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    vterm_set_size(25, 80);
    start_display(); // messages and questions go to the in-memory screen
    grow_table(1, 0, 0);
    int fd = mkstemp(scratch);
    if (fd < 0) abort();
    close(fd);
    atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size), kept;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (keep(line)) kept += line + "\n";
        start = end + 1;
    }
    FILE *out = fopen(scratch, "wb");
    if (out == nullptr) abort();
    fwrite(kept.data(), 1, kept.size(), out);
    fclose(out);

    erase_sheet();
    extfun = 0;
    autocalc = 1;
    sheet_modified = 0;
    read_data_file(scratch, 0);
    extfun = 0; // external functions run programs; whatever the file said, they stay off
    recalc_all();
    return 0;
}
