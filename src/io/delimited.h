// Delimited text: CSV (commas, or semicolons) and TSV (tabs) files read into cells and cell
// values written out as such files, streaming in both directions.
#pragma once
#include <cstdio>

// Read the records of the file into the sheet from A0 on: number fields as numbers, the rest
// as left-aligned labels, nothing ever run as a formula or command. A CSV file is split on
// semicolons when its first record holds a semicolon and no comma outside quotes.
void read_csv(FILE *in);
void read_tsv(FILE *in);
// Write the values of the rectangle, one line per shown row and one field per shown column.
void write_csv(FILE *out, int first_row, int first_col, int last_row, int last_col);
void write_tsv(FILE *out, int first_row, int first_col, int last_row, int last_col);
// The same with any delimiter (table output in the csv and tsv styles).
void write_delimited(FILE *out, char delimiter, int first_row, int first_col, int last_row,
                     int last_col);
