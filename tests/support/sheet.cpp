// Building and reading sheets in tests.
#include "support/sheet.h"

#include <cctype>
#include <cstring>

#include "io/state.h"
#include "model/cell_table.h"

void fresh_sheet() {
    reset_all_state();
}

cell *cell_named(const char *name) {
    int column = 0, letters = 0;
    const char *p = name;
    while (isalpha(static_cast<unsigned char>(*p))) {
        column = column * 26 + (toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
        p++;
        letters++;
    }
    if (letters == 0 || letters > 2 || !isdigit(static_cast<unsigned char>(*p))) return nullptr;
    return cell_at(atoi(p), column - 1);
}

double value_of(const char *name) {
    cell *c = cell_named(name);
    return c ? c->value : 0.0;
}

const char *label_of(const char *name) {
    cell *c = cell_named(name);
    return c ? c->label : nullptr;
}
