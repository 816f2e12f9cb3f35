// Arbitrary data files: each input is written to a file in the scratch directory and read as a
// sheet, with any bytes (NUL bytes, long lines, unterminated strings), then recalculated. The
// input is cut into the pieces the reader takes (a line, or INPUT_LINE_SIZE - 1 bytes of a
// longer one); a piece that names a file outside the scratch directory is dropped, and so is
// one that writes a file, which the reader would only put to its permission question, nobody
// answering: no file is written while reading, and a get or merge can reach only the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_lines.h"
#include "fuzz_reset.h"
#include "model/globals.h"
#include "recalc/recalc.h"
#include "sheet/sheet_file.h"

namespace {

const char input_name[] = "input.dat";

bool keep(const char *piece, size_t length) {
    int command = copy_line(piece, length);
    return command >= 0 && command != S_PUT && command != S_WRITE && command != S_TBL;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    start_fuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    reset_for_next_input();
    const char *text = reinterpret_cast<const char *>(data);
    std::string kept;
    for (size_t start = 0; start < size;) {
        size_t end = start;
        while (end < size && end - start < INPUT_LINE_SIZE - 1 && data[end] != '\n')
            end++;
        if (end < size && end - start < INPUT_LINE_SIZE - 1) end++; // the newline
        if (keep(text + start, end - start)) {
            kept.append(text + start, end - start);
            // A piece cut from a longer line is ended here, so that it is read as it was seen.
            if (kept.back() != '\n') kept += '\n';
        }
        start = end;
    }
    FILE *out = fopen(input_name, "wb");
    if (out == nullptr) abort();
    fwrite(kept.data(), 1, kept.size(), out);
    fclose(out);

    read_data_file(input_name, read_mode::merge);
    extfun = 0; // external functions run programs; whatever the file said, they stay off
    recalc_all();
    return 0;
}
