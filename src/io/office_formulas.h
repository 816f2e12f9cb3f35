// Formulas between this program's language and the one of office files (.xlsx and .ods), for
// what means the same in both: arithmetic, comparison, text joining, references and ranges with
// their "$" marks, and the functions of one table. Anything else is not translated, and the
// file keeps the formula's value alone.
#pragma once
#include <string>

struct expr_node;

// The office text of a formula, without its leading "=", in A1 form (rows counted from 1).
// False, with out unspecified, when some part of it has no office counterpart.
bool office_formula_text(const expr_node *e, std::string &out);

// How an office file names a reference to a name it defines: the text of the cell or range it
// stands for, in this program's language; false when the name is not known.
using office_name_lookup = bool (*)(const char *name, std::string &reference);

// The formula of this program's language for an office formula (with or without its "="), in
// A1 form; names are replaced by what they stand for. False when some part of it has no
// counterpart here or it does not parse.
bool vela_formula_text(const char *office, std::string &out, office_name_lookup names);
