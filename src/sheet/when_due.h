// The sheet brought up to date after a command: the one rule the key loop and batch mode share
// for when a recalculation is due.
#pragma once

// With automatic recalculation on, recalculates when a change asks for it (a cell changed, or
// the sheet is to be drawn afresh). True when results may have changed since the last call;
// the pending changes are then taken.
bool recalculate_when_due();
