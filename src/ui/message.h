// The message line on the screen, for what the interface shows there besides messages (the
// progress of long work).
#pragma once

// Draws the text on the message line, one line cut at the edge of the screen, and leaves the
// cursor where it was. The last message (last_message) stays as it is.
void draw_message_line(const char *text);
