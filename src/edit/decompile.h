// Formulas and cells back to command-language text.
#pragma once

// Column index to letters: A=0 ... Z=25, AA=26 ... ZZ=701. The text lives until the next call.
const char *column_name(int column);
