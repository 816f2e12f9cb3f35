// Named ranges: names given to cells and rectangles, kept attached to their cells.
#pragma once

// Re-points every name at the cells now standing at its recorded positions.
void relink_names();
