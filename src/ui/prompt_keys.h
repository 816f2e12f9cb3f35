// The sheet keys that open a command line: each writes the beginning of a command into the
// line editor, fills in what it knows (the cursor cell, its format, the columns of a count,
// the macro directory) and
// may show a hint. The key loop consults this table before its other keys.
//
// To add such a key: add its row to prompt_keys in prompt_keys.cpp: the key, the line start
// (a printf format whose %s take what the fill gives), the fill, whether a locked cursor cell
// refuses the key, and the hint. A new kind of fill or hint is one more enum value and one
// more case where the rows are applied.
#pragma once

// Opens the command line of the key when the table has a row for it; false otherwise. The
// count typed before the key may widen what is filled in.
bool open_prompt_key(int key, int count);
