// The four cursor motions every motion key uses. Hidden rows and columns are passed over;
// moving past the last row or column grows the table, and the first row and column stop the
// motion with a message that ends the rest of the count.
#include "ui/motion.h"

#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"

void back_cols(int n) {
    for (; n > 0; n--) {
        if (cursor_col == 0) {
            show_message("At column A");
            return;
        }
        cursor_col--;
        while (column_hidden[cursor_col] && cursor_col > 0)
            cursor_col--;
    }
}

void back_rows(int n) {
    for (; n > 0; n--) {
        if (cursor_row == 0) {
            show_message("At row zero");
            return;
        }
        cursor_row--;
        while (row_hidden[cursor_row] && cursor_row > 0)
            cursor_row--;
    }
}

void forward_cols(int n) {
    for (int i = 0; i < n; i++) {
        // Growing once by what the rest of the count needs keeps a long motion to one growth.
        // A count beyond the last column asks for no more than the table can have, so the
        // cursor still goes as far as it can.
        int still_to_come = n - i - 1;
        if (still_to_come > MAX_COLS - 1) still_to_come = MAX_COLS - 1;
        if (cursor_col >= table_cols - 1 && !grow_table(growth::columns, 0, still_to_come)) return;
        cursor_col++;
        while (column_hidden[cursor_col] && cursor_col < table_cols - 1)
            cursor_col++;
    }
}

void forward_rows(int n) {
    for (int i = 0; i < n; i++) {
        int still_to_come = n - i - 1;
        if (cursor_row >= table_rows - 1 && !grow_table(growth::rows, still_to_come, 0)) return;
        cursor_row++;
        while (row_hidden[cursor_row] && cursor_row < table_rows - 1)
            cursor_row++;
    }
}
