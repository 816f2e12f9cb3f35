// Yes/no questions on the top line.
#pragma once

// 1 for y or Y, 0 for n or N, -1 for ctrl-G, ESC or any other key (which is told
// "y or n response required"). The question is asked once.
int ask_yes_no(const char *question);
