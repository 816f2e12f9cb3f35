// Long work tells the host how far it has come: reading and writing data and delimited files,
// and recalculating. Checked on what the recording host was told.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "eval/depend.h"
#include "recalc/recalc.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

// Enough rows for several reports on the way.
const int long_rows = 20000;

void fill_column(int rows) {
    for (int r = 0; r < rows; r++)
        run_line("let A" + std::to_string(r) + " = " + std::to_string(r * 3));
}

// The reports of the work named `what`, from its start to its end: the percentages it gave
// ("end" not included). Fails when the work never began or never ended.
std::vector<int> reports_of(const std::string &what) {
    std::vector<int> percents;
    const std::vector<std::string> &shown = progress_shown();
    size_t i = 0;
    while (i < shown.size() && shown[i].rfind(what + " ", 0) != 0)
        i++;
    EXPECT_LT(i, shown.size()) << what << " never began";
    for (; i < shown.size() && shown[i] != "end"; i++) {
        EXPECT_EQ(shown[i].rfind(what + " ", 0), 0u) << shown[i] << " inside " << what;
        percents.push_back(std::stoi(shown[i].substr(what.size() + 1)));
    }
    EXPECT_LT(i, shown.size()) << what << " never ended";
    return percents;
}

// Starts at 0, never goes back, passes through the middle and stays within 100.
void expect_steady(const std::vector<int> &percents, const std::string &what) {
    ASSERT_GE(percents.size(), 3u) << what;
    EXPECT_EQ(percents.front(), 0) << what;
    bool middle = false;
    for (size_t i = 1; i < percents.size(); i++) {
        EXPECT_GE(percents[i], percents[i - 1]) << what;
        EXPECT_LE(percents[i], 100) << what;
        middle |= percents[i] > 0 && percents[i] < 100;
    }
    EXPECT_TRUE(middle) << what;
}

TEST(Progress, LongWritesAndReadsOfEveryFileKind) {
    scratch_dir dir;
    for (const char *name : {"big.dat", "big.csv", "big.tsv"}) {
        SCOPED_TRACE(name);
        std::string path = dir / name;
        fresh_sheet();
        fill_column(long_rows);
        forget_host_record();
        run_line("put \"" + path + "\"");
        expect_steady(reports_of("Writing \"" + path + "\""), "writing");

        fresh_sheet();
        run_line("get \"" + path + "\"");
        expect_steady(reports_of("Reading \"" + path + "\""), "reading");
        EXPECT_EQ(value_of(("A" + std::to_string(long_rows - 1)).c_str()), (long_rows - 1) * 3);
        EXPECT_EQ(progress_shown().back(), "end");
    }
}

// The share is how far each sweep has come through the sheet in its order, so it starts again
// with every sweep.
TEST(Progress, LongRecalculationGoesThroughEachSweep) {
    struct {
        const char *order;
        int iterations;
    } cases[] = {{"byrows", 1}, {"bycols", 1}, {"byrows", 10}, {"bycols", 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + std::to_string(c.iterations));
        fresh_sheet();
        run_line(std::string("set ") + c.order + " iterations = " + std::to_string(c.iterations));
        for (int r = 0; r < long_rows; r++)
            run_line("let B" + std::to_string(r) + " = A" + std::to_string(r) + "+1");
        run_line("let C0 = 1");
        depend_mark_all();
        forget_host_record();
        long evaluated_before = cells_evaluated;
        recalc_all();
        std::vector<std::vector<int>> sweeps(1);
        for (int percent : reports_of("Recalculating")) {
            if (!sweeps.back().empty() && percent < sweeps.back().back()) sweeps.emplace_back();
            sweeps.back().push_back(percent);
        }
        EXPECT_EQ(static_cast<long>(sweeps.size()),
                  (cells_evaluated - evaluated_before) / long_rows);
        EXPECT_EQ(sweeps.front().front(), 0);
        for (const std::vector<int> &sweep : sweeps)
            EXPECT_TRUE(sweep.size() >= 3 && sweep[1] > 0 && sweep.back() < 100);
        EXPECT_EQ(progress_shown().back(), "end");
    }
}

// Short work still begins and ends, so the host can time it; work inside other work adds
// nothing of its own, and a file's recalculation follows its read.
TEST(Progress, NestedReadsReportAsOne) {
    scratch_dir dir;
    spit(dir / "inner.dat", "let B0 = 2\n");
    spit(dir / "outer.dat", "let A0 = 1\nmerge \"" + dir / "inner.dat" + "\"\nlet A1 = B0*2\n");
    fresh_sheet();
    run_line("get \"" + dir / "outer.dat" + "\"");
    EXPECT_EQ(value_of("A1"), 4);
    std::vector<std::string> expected = {"Reading \"" + dir / "outer.dat" + "\" 0", "end",
                                         "Recalculating 0", "end"};
    EXPECT_EQ(progress_shown(), expected);
}

// A pipe has no size: its read reports that it goes on, with no percentage.
TEST(Progress, ReadFromAPipeHasNoPercentage) {
    scratch_dir dir;
    std::string fifo = dir / "feed";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    for (int r = 0; r < long_rows; r++)
        text += "let A" + std::to_string(r) + " = " + std::to_string(r) + "\n";
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);
        for (size_t done = 0; fd >= 0 && done < text.size();) {
            ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (fd >= 0) close(fd);
    });
    fresh_sheet();
    run_line("get \"" + fifo + "\"");
    writer.join();
    EXPECT_EQ(value_of(("A" + std::to_string(long_rows - 1)).c_str()), long_rows - 1);
    std::vector<int> percents = reports_of("Reading \"" + fifo + "\"");
    EXPECT_GE(percents.size(), 3u);
    for (int percent : percents)
        EXPECT_EQ(percent, -1);
}

} // namespace
