// Definitions and start-up defaults of the shared state.
#include "model/globals.h"

#include "model/alloc.h"

int cursor_row = 0, cursor_col = 0;
int range_anchor_row = 0, range_anchor_col = 0;
int first_shown_row = 0, first_shown_col = 0;

char input_line[INPUT_LINE_SIZE];
// -1 means no line is open.
int edit_pos = -1;

char current_file[PATH_SIZE];
char program_name[256];
char *macro_dir = nullptr;

// These options get their values from reset_options, which runs at static initialization through
// options_at_start.
int autocalc;
int iteration_limit;
int numeric;
int toprow;
int cellcur;
double prescale;
int extfun;
int craction;
int rowlimit;
int collimit;
int tblstyle;
int calc_order;
int rndinfinity;
int autolabel;
int undo_memory;
// reset_options leaves this alone, and reset_globals sets it to 0.
int reading_file = 0;

int full_redraw = 0;
int recalc_pending = 0;
int sheet_modified = 0;

// program_name, macro_dir and full_redraw keep their values.
void reset_globals() {
    cursor_row = cursor_col = 0;
    range_anchor_row = range_anchor_col = 0;
    first_shown_row = first_shown_col = 0;
    input_line[0] = '\0';
    edit_pos = -1;
    current_file[0] = '\0';
    reset_options();
    reading_file = 0;
    recalc_pending = 0;
    sheet_modified = 0;
}

void set_calc_order(int order) {
    // Any other value leaves the previous order in place.
    if (order == BY_COLUMNS || order == BY_ROWS) calc_order = order;
}

namespace {
// The options start with the defaults of their rows in the options table.
const bool options_at_start = (reset_options(), true);
} // namespace

void set_macro_dir(char *dir) {
    // An empty name is freed and taken as none, so macro_dir is either null or a non-empty string
    // that this module owns.
    if (dir != nullptr && dir[0] == '\0') {
        velaxfree(dir);
        dir = nullptr;
    }
    if (macro_dir != nullptr) velaxfree(macro_dir);
    macro_dir = dir;
}
