// One reset for the whole program, so that tests, fuzz targets and benchmarks start each case
// from the state a fresh process has: every module of the engine and the host around it.
#pragma once

// Pipes left open are closed first, then the host is reset (the table's first size comes from
// its screen), then every floor from the ground up: an empty table of the first size, the
// start-up options, no file name.
void reset_all_state();
