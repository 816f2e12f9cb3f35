// The chart fuzz target's input run in the plain and sanitizer builds: random inputs, and the
// awkward ones by name (the last column, a 20 x 5 room, the largest doubles, nothing at all).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "chart_input.h"
#include "sheet/state.h"

namespace {

TEST(ChartFuzzInput, AwkwardSheetsAndRoomsDrawWithinTheirRoom) {
    std::vector<std::vector<uint8_t>> inputs = {
        {},
        // A histogram in 20 x 5 over a range to the last column.
        {3, 20, 5, 0, 0, 1, 9, 4, 4, 4, 12, 6, 3, 7, 9},
        // -1e308 and 1e308 (awkward values 1 and 0), infinities and an error, in a line chart.
        {0, 80, 25, 0, 0, 0, 6, 2, 12, 4, 4, 5, 13, 3, 6, 1},
        // A bar chart of one column of labels and numbers in a room one cell high.
        {1, 40, 1, 2, 2, 0, 5, 0, 9, 6, 7, 1, 6, 200},
    };
    std::mt19937 random(7);
    for (int i = 0; i < 400; i++) {
        std::vector<uint8_t> bytes(random() % 120);
        for (uint8_t &b : bytes)
            b = static_cast<uint8_t>(random());
        inputs.push_back(bytes);
    }
    for (const std::vector<uint8_t> &in : inputs) {
        reset_all_state();
        ASSERT_TRUE(chart_from_bytes(in.data(), in.size())) << "input of " << in.size() << " bytes";
    }
}

} // namespace
