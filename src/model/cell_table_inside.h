// The inside of the cell table, for the table's own code alone: the lists through which records
// are recycled and the storage of the tiles. Code elsewhere reaches records through
// cell_table.h and gives them back through release_cell, recycle_deleted_cells and free_record.
#pragma once

#include "model/cell_table.h"

// The deleted-cell list, in the order the records were released.
extern cell **deleted_cells;
extern int deleted_count;
// The free-record list, linked through next_free: records new_record hands out again.
extern cell *free_cells;

// Gives back the tiles and directories of a table whose slots have all been emptied.
void release_table_storage();
