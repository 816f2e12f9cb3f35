// The messages of the program and their kinds. A format that passes a text through ("%s") is a
// failure: the texts passed that way are refusals.
#include "model/messages.h"

#include <cstring>

namespace {

// One row of the table: a format text and the kind it is shown as. Lookup compares the text
// character by character, so a row matches any format with the same characters, wherever that
// format is stored.
struct message_row {
    const char *format;
    message_kind kind;
};

using enum message_kind;

// The rows are grouped by kind only for reading; lookup scans in this order and takes the first
// equal text. So if a format appeared twice, the earlier row would decide its kind. Formats that
// differ only in a leading space, such as " Cell %s%d is locked" and "Cell %s%d is locked", are
// separate rows and are matched separately. The bare "%s" row makes every text passed straight
// through count as a failure.
const message_row messages[] = {
    // Refused commands, bad input, files that could not be read or written.
    {"%s", failure},
    {"%s %s", failure},
    {"%s: %.*s<=%s", failure},
    {"Line %ld of \"%s\": %s: %.*s<=%s", failure},
    {" Cell %s%d is locked", failure},
    {"Cell %s%d is locked", failure},
    {" Internal error calc_order", failure},
    {"Internal error calc_order", failure},
    {" range specified to @index", failure},
    {"range specified to @stindex", failure},
    {"%ld locked cell%s kept %s contents", failure},
    {"@dts: invalid argument", failure},
    {"@tts: Invalid argument", failure},
    {"At column A", failure},
    {"At end of table", failure},
    {"At row zero", failure},
    {"At start of table", failure},
    {"Can't create file \"%s\"", failure},
    {"Can't delete %d column%s %d columns left", failure},
    {"Can't increment/decrement a formula\n", failure},
    {"Can't open pipe to sort", failure},
    {"Can't popen output", failure},
    {"Can't read file \"%s\"", failure},
    {"Can't write file \"%s\": %s%s", failure},
    {"Couldn't save current spreadsheet, Sorry", failure},
    {"Dts broke down", failure},
    {"Encryption not available.", failure},
    {"Files nested too deeply, can't read \"%s\"", failure},
    {"Floating point exception", failure},
    {"Format too large - Maximum = %d", failure},
    {"Illegal numeric expression", failure},
    {"Illegal string expression", failure},
    {"Invalid Range", failure},
    {"Invalid ^E command", failure},
    {"Invalid range", failure},
    {"Invalid region command", failure},
    {"Invalid row/column command", failure},
    {"Invalid toggle command", failure},
    {"Line too long", failure},
    {"Locked cells encountered. Nothing changed", failure},
    {"No data to pull", failure},
    {"No hidden %s to show", failure},
    {"No ranges defined", failure},
    {"No such command (%c)", failure},
    {"No such command (^%c)", failure},
    {"Not saved: put \"%s.dat\" keeps everything", failure},
    {"Nothing copied: %s refers to %s, which the copy would move off the table", failure},
    {"Nothing copied: the copy runs %ld column%s past column %s", failure},
    {"Nothing sorted: %s refers to %s, which the sort would move off the table", failure},
    {"Nothing copied: the copy runs %ld row%s past row %d", failure},
    {"Nothing to redo", failure},
    {"Nothing to repeat", failure},
    {"Nothing to undo", failure},
    {"Number not found", failure},
    {"Precision too large", failure},
    {"Refused while reading \"%s\"", failure},
    {"Sort key %s lies outside the range", failure},
    {"Still changing after %d iterations (%s and %d more)", failure},
    {"Still changing after %d iterations (%s)", failure},
    {"String not found", failure},
    {"The table can't be any longer", failure},
    {"The table can't be any longer: %ld line%s left out", failure},
    {"The table can't be any wider", failure},
    {"The table can't be any wider: %ld field%s left out", failure},
    {"Too many operators in one line", failure},
    {"Undo and redo are not run from a file", failure},
    {"Unknown function in finfunc", failure},
    {"Warning: external function command line too long", failure},
    {"Warning: external function given null command name", failure},
    {"Warning: external function returned nothing", failure},
    {"Warning: external functions disabled; using %s value", failure},
    {"Warning: running \"%s\" failed", failure},
    {"Written, but the line of cell %s%d is too long to be read back", failure},
    {"You can't hide the last %s", failure},
    {"go_last: internal error", failure},
    {"internal error", failure},
    {"no %s cell found", failure},
    {"Can't write the workbook: %s", failure},
    {"Can't write the workbook", failure},
    {"Can't read \"%s\": %s", failure},
    {"Not a word of chart: %.*s (kinds: line, bar, scatter, histogram)", failure},
    {"Cannot write \"%s\": %s", failure},
    {"Nothing follows chart off", failure},
    {"Chart of what? chart A0:B9 [line|bar|scatter|histogram] [below] [\"file.svg\"]", failure},
    {"A chart needs more than one cell: %s", failure},
    {"No numbers to chart in %s", failure},
    {"No chart: C opens one for the block around the cursor", failure},

    // Work that was done, with something worth knowing about it.
    {"%ld line breaks in fields became spaces", notice},
    {"1 line break in a field became a space", notice},
    {"%ld references to deleted cells now name other cells (first in %s)", notice},
    {"1 reference to a deleted cell now names another cell (in %s)", notice},
    {"%s now refers to itself", notice},
    {"Undo history is full: oldest steps dropped", notice},
    {"Too big to undo: %s", notice},
    {"The last save of \"%s\" was interrupted: its old contents are in \"%s\"", notice},
    {"Chart of %s: %ld cell%s in error left out", notice},
    {"%ld formula%s kept as values: %s%s", notice},

    // Success, prompts and menus, and how far long work has come.
    {"%s %d steps", progress},
    {"%s: %s", progress},
    {"%s %sabled.", progress},
    {"%s row/column:  r: row  c: column%s", progress},
    {"Current format is %d %d %d", progress},
    {"Default file is \"%s\"", progress},
    {"Default path is \"%s\"", progress},
    {"Default range:  %s", progress},
    {"File \"%s\" written.", progress},
    {"Options:byrows,bycols,iterations=n,tblstyle=(0|tbl|latex|slatex|tex|frame),<MORE>", progress},
    {"Range: x:erase v:value c:copy f:fill d:def l:lock U:unlock s:show u:undef F:fmt", progress},
    {"Row and column limits set", progress},
    {"Running external function...", progress},
    {"Spreadsheet saved in \"%s\"", progress},
    {"Toggle: a:auto,c:cell,e:ext funcs,n:numeric,t:top,$:pre-scale,<MORE>", progress},
    {"y or n response required", progress},
    {"y, a or n response required", progress},
    {"Chart written to \"%s\"", progress},
    {"V puts the chart under the sheet, q closes it", progress},
    {"Kinds: line (the default), bar, scatter, histogram; below keeps it under the sheet; "
     "\"file.svg\" writes it",
     progress},
};

// Finds a format's row by a linear strcmp scan over the whole table, returning the first equal row
// or nullptr when none matches. The format must not be null, since it goes straight to strcmp.
// Both public lookups below share this scan, so each call costs one pass over the table.
const message_row *row_of(const char *format) {
    for (const message_row &m : messages)
        if (strcmp(m.format, format) == 0) return &m;
    return nullptr;
}

} // namespace

// A format with no row falls back to failure rather than to a milder kind, so a message added
// without a row ends a script with status 1. For example, "Nothing to undo" gives failure from its
// row, "File \"%s\" written." gives progress, and an unlisted "Done" also gives failure.
message_kind message_kind_of(const char *format) {
    const message_row *m = row_of(format);
    return m != nullptr ? m->kind : message_kind::failure;
}

// Tells an unlisted format apart from a listed failure. message_kind_of returns failure for both,
// so it cannot make this distinction on its own.
bool message_is_listed(const char *format) {
    return row_of(format) != nullptr;
}
