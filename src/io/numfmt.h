// Numbers to text: the column formats (fixed, scientific, engineering, date) and the picture
// language of a cell's own format. Both write into an area the caller provides.
#pragma once

// Exponent texts of the engineering kind, for powers -18, -15, ... +18.
extern const char *const engineering_suffixes[13];

// Formats value by the picture. Returns 1 and writes the text when it fits (length below
// size); 0 and writes nothing when it does not; 1 and writes nothing when picture is null.
int format_picture(const char *picture, double value, char *out, int size);

// Formats value by a column format: kind 0 fixed, 1 scientific, 2 engineering, 3 date.
// Returns 0 without writing when size is below width; otherwise writes and returns 1.
// A kind outside 0 to 3 writes an empty text.
int format_column_value(int kind, int width, int precision, double value, char *out, int size);
