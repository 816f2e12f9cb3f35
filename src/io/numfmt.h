// Numbers to text: the column formats (fixed, scientific, engineering, date) and the picture
// language of a cell's own format. Both write into an area the caller provides.
#pragma once

// Exponent texts of the engineering kind, for powers -18, -15, ... +18.
extern const char *const engineering_suffixes[13];

// Formats value by the picture. Returns true and writes the text when it fits (length below
// size); false and writes nothing when it does not; true and writes nothing when picture is
// null.
bool format_picture(const char *picture, double value, char *out, int size);

// The kinds of a column format. A column keeps its kind as an int, set by the format command
// and read from data files.
enum : int { FIXED_FORMAT = 0, SCIENTIFIC_FORMAT = 1, ENGINEERING_FORMAT = 2, DATE_FORMAT = 3 };

// Formats value by a column format of that kind. Returns false without writing when size is
// below width; otherwise writes and returns true. Another kind writes an empty text.
bool format_column_value(int kind, int width, int precision, double value, char *out, int size);
