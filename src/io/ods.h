// .ods files: one sheet of a spreadsheet document read into the cells, the sheet written as a
// document of one sheet. Their formulas are OpenFormula, which differs from the A1 language of
// the office formula table only in how it writes references and separates arguments.
#pragma once
#include <cstdio>
#include <string>

// Loads the named sheet (the first when the name is empty) of the file into the office sheet
// that the next read places; false, with the reason on the message line and the sheet
// untouched, when the file can't be read or is refused.
bool load_ods(const char *path, const char *sheet);
// Writes the rectangle as a document of one sheet.
void write_ods(FILE *out, int first_row, int first_col, int last_row, int last_col);

// An OpenFormula ("of:=SUM([.A1:.B2];2)") in the A1 language ("SUM(A1:B2,2)"); false when it
// is of another language or refers to another sheet than the one named, or to whole rows or
// columns.
bool a1_of_openformula(const char *formula, const std::string &sheet, std::string &out);
// An A1 formula (without its "=") as an OpenFormula, with its "of:=".
std::string openformula_of_a1(const std::string &formula);
