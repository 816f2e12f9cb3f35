// The main of every test program: dates in tests are read in UTC unless a test says otherwise.
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    setenv("TZ", "UTC", 1);
    tzset();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
