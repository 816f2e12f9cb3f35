// The virtual terminal reads back what was written, with the standout bit.
#include <gtest/gtest.h>

#include "ui/term.h"
#include "ui/term_virtual.h"

TEST(VirtualTerminal, WritesAndReadsBack) {
    vterm_set_size(25, 80);
    EXPECT_EQ(term_lines(), 25);
    EXPECT_EQ(term_cols(), 80);
    term_move(3, 4);
    term_addstr("ab");
    term_standout(true);
    term_addch('c');
    term_standout(false);
    EXPECT_EQ(vterm_line(3), "    abc");
    EXPECT_EQ(vterm_standout_mask(3), "      #");
    bool standout = false;
    EXPECT_EQ(term_char_at(3, 6, &standout), 'c');
    EXPECT_TRUE(standout);
    term_move(3, 5);
    term_clrtoeol();
    EXPECT_EQ(vterm_line(3), "    a");
}

TEST(VirtualTerminal, ScriptedKeysAndSize) {
    vterm_set_size(10, 40);
    EXPECT_EQ(term_lines(), 10);
    vterm_push_keys("ab");
    vterm_push_key(TERM_KEY_DOWN);
    EXPECT_EQ(term_getkey(), 'a');
    EXPECT_EQ(term_getkey(), 'b');
    EXPECT_EQ(term_getkey(), TERM_KEY_DOWN);
    EXPECT_EQ(term_getkey(), TERM_KEY_NONE);
    vterm_set_size(25, 80);
}
