// The progress of long work on the message line, timed by a clock the tests set: nothing for
// the first half second, then the work's share a few times a second, and the message line as
// it was once the work ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/host.h"
#include "sheet_screen.h"
#include "support/files.h"
#include "ui/progress.h"
#include "ui/startup.h"

namespace {

double fake_now = 0;
double fake_clock() {
    return fake_now;
}

const int end_of_work = -2;

struct step {
    double at;
    int percent;      // what the work reports, or end_of_work
    const char *line; // the message line afterwards
};

struct scenario {
    const char *name;
    const char *before; // the last message before the work, or nullptr for none
    std::vector<step> steps;
};

TEST(ProgressOnScreen, ShowsAfterHalfASecondAndPutsTheMessageLineBack) {
    const char *big = "Reading \"big.dat\"";
    const scenario scenarios[] = {
        {"long work over a message",
         "File \"a.dat\" written.",
         {{0.0, 0, "File \"a.dat\" written."},
          {0.3, 20, "File \"a.dat\" written."},
          {0.49, 30, "File \"a.dat\" written."},
          {0.5, 43, "Reading \"big.dat\": 43%"},
          {0.6, 50, "Reading \"big.dat\": 43%"}, // too soon after the last update
          {0.75, 60, "Reading \"big.dat\": 60%"},
          {0.9, 100, "Reading \"big.dat\": 60%"},
          {1.0, end_of_work, "File \"a.dat\" written."}}},
        {"long work over an empty line",
         nullptr,
         {{5.0, 0, ""}, {6.0, 55, "Reading \"big.dat\": 55%"}, {6.1, end_of_work, ""}}},
        {"no size to measure by",
         nullptr,
         {{0.0, -1, ""}, {0.7, -1, "Reading \"big.dat\"..."}, {0.8, end_of_work, ""}}},
        {"short work shows nothing, and the next times itself",
         "Before",
         {{0.0, 0, "Before"},
          {0.4, 90, "Before"},
          {0.45, end_of_work, "Before"},
          {0.6, 0, "Before"},
          {0.9, 50, "Before"},
          {1.1, 70, "Reading \"big.dat\": 70%"},
          {1.2, end_of_work, "Before"}}},
    };
    for (const scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        fresh_screen();
        progress_clock = fake_clock;
        if (s.before != nullptr) show_status("%s", s.before);
        for (const step &t : s.steps) {
            SCOPED_TRACE(t.at);
            fake_now = t.at;
            if (t.percent == end_of_work)
                end_progress();
            else
                show_progress(big, t.percent);
            EXPECT_EQ(screen_line(1), t.line);
        }
        EXPECT_STREQ(last_message(), s.before != nullptr ? s.before : "");
    }
}

TEST(ProgressOnScreen, BatchModeShowsNothing) {
    fresh_screen();
    progress_clock = fake_clock;
    batch_mode = 1;
    for (double at : {0.0, 1.0, 2.0}) {
        fake_now = at;
        show_progress("Recalculating", static_cast<int>(at * 40));
        EXPECT_EQ(screen_line(1), "");
    }
    end_progress();
    EXPECT_EQ(screen_line(1), "");
}

// What the message line held each time the progress read the clock.
std::vector<std::string> seen_on_message_line;
double clock_watching_the_screen() {
    seen_on_message_line.push_back(screen_line(1));
    fake_now += 0.2;
    return fake_now;
}

// The engine's own reports on the screen: a long read shows its share on the way.
TEST(ProgressOnScreen, LongReadShowsOnTheWay) {
    scratch_dir dir;
    std::string text;
    for (int r = 0; r < 20000; r++)
        text += "let A" + std::to_string(r) + " = " + std::to_string(r) + "\n";
    spit(dir / "big.dat", text);
    fresh_screen(25, 120);
    show_status("Before");
    progress_clock = clock_watching_the_screen;
    seen_on_message_line.clear();
    run_line("get \"" + dir / "big.dat" + "\"");
    std::string reading = "Reading \"" + dir / "big.dat" + "\": ";
    bool halfway = false;
    for (const std::string &line : seen_on_message_line)
        if (line.rfind(reading, 0) == 0) {
            int percent = std::stoi(line.substr(reading.size()));
            halfway |= percent > 0 && percent < 100;
        }
    EXPECT_TRUE(halfway);
    EXPECT_EQ(screen_line(1), "Before");
}

} // namespace
