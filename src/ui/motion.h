// Moving the cell cursor by rows and columns: hidden rows and columns are passed over and
// the table grows when the cursor moves past its end.
#pragma once

void forward_cols(int n);
void back_cols(int n);
void forward_rows(int n);
void back_rows(int n);
