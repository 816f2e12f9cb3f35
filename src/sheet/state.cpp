// The resets of every module of the engine in one place: a module with state gets its reset
// function called here, so no caller needs to know which modules keep what.
#include "sheet/state.h"

#include "edit/cell_commands.h"
#include "eval/depend.h"
#include "eval/eval.h"
#include "eval/external.h"
#include "eval/sweep.h"
#include "io/datafile.h"
#include "io/files.h"
#include "io/office_sheet.h"
#include "model/cell_table.h"
#include "model/chart_state.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/pipes.h"
#include "model/progress.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"
#include "sheet/sheet_file.h"

void reset_all_state() {
    reset_pipes(); // before the host: a program read from asks it for a repaint
    reset_host();
    reset_journal(); // before the sheet: the records only the history holds go back with it
    reset_sheet();   // emptying the cells counts as changes, which the globals then forget
    reset_globals();
    reset_parser();
    reset_evaluator();
    reset_external();
    reset_recalc();
    reset_depend();
    reset_sweep();
    forget_search();
    reset_datafile();
    reset_sheet_file();
    reset_office();
    reset_files();
    reset_progress();
    reset_chart();
}
