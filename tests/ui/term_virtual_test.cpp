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

// As on a real terminal a wide character takes two cells, a mark joins the character before
// it, a character written over half of a wide one leaves a blank in the other half, and a byte
// that makes no character shows as "?".
TEST(VirtualTerminal, WideCharactersTakeTwoCells) {
    vterm_set_size(25, 80);
    term_move(0, 0);
    term_addstr("\xe6\xbc\xa2"
                "ae\xcc\x81|");
    EXPECT_EQ(vterm_line(0), "\xe6\xbc\xa2"
                             "ae\xcc\x81|");
    EXPECT_EQ(term_char_at(0, 1, nullptr), 0x6f22);
    EXPECT_EQ(term_char_at(0, 2, nullptr), 'a');
    EXPECT_EQ(term_char_at(0, 4, nullptr), '|');
    term_move(0, 1);
    term_addch('x');
    EXPECT_EQ(vterm_line(0), " xae\xcc\x81|");
    term_move(0, 2);
    term_addstr("\xe5\xad\x97");
    EXPECT_EQ(vterm_line(0), " x\xe5\xad\x97|");
    term_move(1, 0);
    term_standout(true);
    term_addstr("\xff\xe6\xbc"
                "b\xe5\xad\x97");
    term_standout(false);
    EXPECT_EQ(vterm_line(1), "???b\xe5\xad\x97");
    EXPECT_EQ(vterm_standout_mask(1), "######");
    int row, col;
    term_get_cursor(row, col);
    EXPECT_EQ(col, 6);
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
