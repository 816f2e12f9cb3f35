// When a recalculation is due after a command.
#include "sheet/when_due.h"

#include "model/globals.h"
#include "recalc/recalc.h"

bool recalculate_when_due() {
    if (autocalc && (recalc_pending || full_redraw)) recalc_all();
    bool changed = recalc_pending != 0;
    recalc_pending = 0;
    return changed;
}
