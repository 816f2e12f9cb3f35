// Definitions and start-up defaults of the shared state.
#include "model/globals.h"

int cursor_row = 0, cursor_col = 0;
int first_shown_row = 0, first_shown_col = 0;

char input_line[INPUT_LINE_SIZE];
int edit_pos = -1;

char current_file[PATH_SIZE];

int autocalc = 1;
int numeric = 0;
int toprow = 1;
int cellcur = 1;
double prescale = 1.0;
int extfun = 0;
int craction = 0;
int rowlimit = -1;
int collimit = -1;
int tblstyle = 0;
int calc_order = 2;
int rndinfinity = 0;
int autolabel = 1;
int reading_file = 0;

int full_redraw = 0;
int recalc_pending = 0;
int sheet_modified = 0;
