// Arbitrary CSV and TSV text: any bytes (NUL bytes, quotes left open, stray carriage returns,
// ragged and very wide rows) are read into the sheet and written back. Text written back and read
// again may change once (a label that looks like a number comes back as a number), never twice:
// the second rewrite must equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/datafile.h"
#include "io/delimited.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "ui/startup.h"
#include "ui/term_virtual.h"

namespace {

// The sheet read from the text, written back in the same form.
std::string rewritten(const std::string &text, bool tabs) {
    erase_sheet();
    sheet_modified = 0;
    if (!text.empty()) {
        FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        if (in == nullptr) abort();
        tabs ? read_tsv(in) : read_csv(in);
        fclose(in);
    }
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    if (out == nullptr) abort();
    (tabs ? write_tsv : write_csv)(out, 0, 0, max_used_row, max_used_col);
    fclose(out);
    std::string result(buffer, size);
    free(buffer);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    vterm_set_size(25, 80);
    start_display(); // messages go to the in-memory screen
    grow_table(growth::new_table, 0, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the form; the rest is the file.
    bool tabs = data[0] & 1;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string once = rewritten(rewritten(text, tabs), tabs);
    if (rewritten(once, tabs) != once) abort();
    return 0;
}
