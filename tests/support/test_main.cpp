// The main of every test program: dates in tests are read in UTC unless a test says otherwise,
// and text is measured by the built-in character tables, whatever the machine's locale.
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "model/text_width.h"

int main(int argc, char **argv) {
    setenv("TZ", "UTC", 1);
    tzset();
    force_builtin_text_tables(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
