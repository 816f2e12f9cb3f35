// Building and reading sheets in tests.
#include "support/sheet.h"

#include <cctype>
#include <cstring>

#include "eval/depend.h"
#include "io/datafile.h"
#include "model/alloc.h"
#include "model/cell_table.h"
#include "model/journal.h"
#include "sheet/parse.h"
#include "sheet/state.h"

void fresh_sheet() {
    reset_all_state();
}

cell *cell_named(const char *name) {
    // The letters build a base-26 column number in which A is 1: "AB" gives 1*26+2 = 28, which
    // becomes column index 27 after the minus one below.
    int column = 0, letters = 0;
    const char *p = name;
    while (isalpha(static_cast<unsigned char>(*p))) {
        column = column * 26 + (toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
        p++;
        letters++;
    }
    // At most two letters, and a digit must follow them: "B12" is row 12, column 1, while "ABC1"
    // and "B" give nullptr.
    if (letters == 0 || letters > 2 || !isdigit(static_cast<unsigned char>(*p))) return nullptr;
    return cell_at(atoi(p), column - 1);
}

double value_of(const char *name) {
    cell *c = cell_named(name);
    // A name that does not parse reads as 0.
    return c ? c->value : 0.0;
}

const char *label_of(const char *name) {
    cell *c = cell_named(name);
    return c ? c->label : nullptr;
}

cell *store_value(const char *name, double value) {
    cell *c = cell_named(name);
    // Written behind the commands' back, but reported as they report: the readers learn of it
    // as they would of a let.
    journal_cell(c);
    c->value = value;
    c->flags |= HAS_VALUE;
    return c;
}

cell *store_label(const char *name, const char *text) {
    cell *c = cell_named(name);
    // The old label goes back to the allocator that made it, so replacing a label leaks nothing.
    if (c->label != nullptr) velaxfree(c->label);
    c->label = velaxstrdup(text);
    return c;
}

std::string taken_text(char *text) {
    if (text == nullptr) return "<none>";
    std::string out = text;
    // The engine's text is freed after copying, so the caller must not use the pointer again.
    velaxfree(text);
    return out;
}
