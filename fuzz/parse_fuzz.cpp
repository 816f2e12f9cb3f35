// Arbitrary command lines for the parser: each input is cut into lines that are parsed and
// performed on a small sheet, which is recalculated after each, so the sanitizers watch the
// lexer, the grammar, the command actions and the evaluators together.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "eval/recalc.h"
#include "fuzz_lines.h"
#include "io/datafile.h"
#include "lang/parse.h"
#include "model/cell_table.h"
#include "model/globals.h"

namespace {

void run(const char *line) {
    if (touches_files(line)) return;
    strncpy(input_line, line, INPUT_LINE_SIZE - 1);
    input_line[INPUT_LINE_SIZE - 1] = '\0';
    if (names_far_cells()) return;
    edit_pos = 0;
    parse_line();
    edit_pos = -1;
    parse_error_shown = 0;
    // External functions run programs; they stay off whatever the line said.
    extfun = 0;
    recalc_all();
}

void fresh_sheet() {
    if (table_rows == 0) grow_table(1, 0, 0);
    erase_sheet();
    cursor_row = cursor_col = 0;
    autocalc = 1;
    extfun = 0;
    prescale = 1.0;
    calc_order = 2;
    autolabel = 1;
    run("let A0 = 1");
    run("let B1 = A0*2+@sum(A0:A3)");
    run("label C2 = \"text\"");
    run("define \"abc\" A0:B1");
    run("define \"one\" C2");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fresh_sheet();
    char line[INPUT_LINE_SIZE];
    size_t start = 0;
    for (int lines = 0; start < size && lines < 8; lines++) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            end++;
        size_t length = end - start < sizeof line - 1 ? end - start : sizeof line - 1;
        memcpy(line, data + start, length);
        line[length] = '\0';
        run(line);
        start = end + 1;
    }
    return 0;
}
