// Dates and times under explicit time zones: @dts and the date constant, @tts, the time parts
// with their cache, @now and the date text. Years run to 9999 and times past 2038 work.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "eval/dates.h"
#include "eval/eval.h"
#include "model/expr.h"
#include "model/host.h"
#include "support/sheet.h"

namespace {

// Zones without rules or data files: the offset alone.
const char *const utc = "UTC0";
// POSIX TZ syntax counts offsets west of Greenwich as positive, so "5" puts local time at UTC
// minus five hours; the bracketed part is only the zone's abbreviation.
const char *const west = "<-05>5";   // five hours behind
const char *const east = "<+10>-10"; // ten hours ahead

// Overwrites TZ and calls tzset so that the next local-time conversion in this process uses the
// new zone. Tests switch zones freely because the fixture brings UTC back afterwards.
void use_zone(const char *zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// Decides whether a named zone with historic rules is present by whether its file under
// /usr/share/zoneinfo is readable. Tests that depend on such a zone skip on hosts that lack it.
bool zone_installed(const char *zone) {
    return access((std::string("/usr/share/zoneinfo/") + zone).c_str(), R_OK) == 0;
}

// Formats the seconds with date_string and passes the result through taken_text to get a
// std::string for comparison.
std::string date_text(int64_t t) {
    return taken_text(date_string(t));
}

// Every test starts with no evaluation error and the zone at UTC, and ends back in UTC, so a zone
// set by one test never reaches the next.
class DatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        eval_error = NO_ERROR;
        use_zone(utc);
    }
    void TearDown() override { use_zone("UTC0"); }
};

TEST_F(DatesTest, DtsValidDatesAreLocalMidnight) {
    struct {
        int m, d, y;
        double utc_seconds;
    } cases[] = {
        {1, 1, 1970, 0},
        {2, 29, 1996, 825552000},
        {1, 1, 2000, 946684800},
        {2, 29, 2000, 951782400},
        {7, 4, 2024, 1720051200},
        {3, 1, 2100, 4107542400},
        {12, 31, 9999, 253402214400},
    };
    for (const char *zone : {utc, west, east}) {
        use_zone(zone);
        // The expected value in each zone is the UTC midnight moved by the zone's offset. Local
        // midnight five hours west comes 18000 s later, so 1 Jan 1970 is 18000 there; ten hours
        // east it comes 36000 s earlier, giving -36000.
        double shift = zone == utc ? 0 : zone == west ? 5 * 3600 : -10 * 3600;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(c.m) + "/" + std::to_string(c.d) +
                         "/" + std::to_string(c.y));
            // Exact equality: whole seconds must come back unchanged, including 31 Dec 9999, which
            // lies far beyond a 32-bit time_t.
            EXPECT_EQ(dts_seconds(c.m, c.d, c.y), c.utc_seconds + shift);
            EXPECT_EQ(eval_error, 0);
        }
    }
}

TEST_F(DatesTest, DtsRefusesDatesOffTheCalendar) {
    struct {
        int m, d, y;
    } cases[] = {{2, 29, 1997}, {2, 29, 1900 + 200}, {2, 30, 2000}, {12, 31, 1969}, {1, 1, 10000},
                 {0, 1, 1980},  {13, 1, 1980},       {4, 31, 1980}, {1, 0, 1980},   {1, -5, -1}};
    // The cases cover the leap rules (29 Feb in 1997; 29 Feb in 1900+200 = 2100, divisible by 100
    // but not 400; 30 Feb), the year limits 1970 and 9999, and months or days out of range. Each
    // must give 0, ERROR and the same message, so error and message are cleared before each case.
    for (const auto &c : cases) {
        eval_error = NO_ERROR;
        clear_message();
        EXPECT_EQ(dts_seconds(c.m, c.d, c.y), 0) << c.m << "/" << c.d << "/" << c.y;
        EXPECT_EQ(eval_error, ERROR);
        EXPECT_STREQ(last_message(), "@dts: invalid argument");
    }
    // days_in_month is shared state that dts_seconds updates for the year it checks: after 2000
    // February holds 29, after 1900 it holds 28.
    dts_seconds(2, 1, 2000);
    EXPECT_EQ(days_in_month[1], 29);
    dts_seconds(2, 1, 1900);
    EXPECT_EQ(days_in_month[1], 28);
}

TEST_F(DatesTest, DtsWhereMidnightDoesNotExist) {
    // Clocks that went from 00:00 to 01:00: the day begins at 01:00, its first instant.
    struct {
        const char *zone;
        int month, day, year;
        double first_instant;
    } cases[] = {
        {"America/Sao_Paulo", 11, 4, 2018, 1541300400},
        {"America/Sao_Paulo", 10, 18, 2015, 1445137200},
        {"America/Havana", 3, 20, 2011, 1300597200},
        {"Asia/Tehran", 3, 21, 2000, 953584200},
    };
    // Error and message are reset before each case, so an ERROR left by an earlier case can't
    // satisfy the check. The day's first real instant is still returned, yet the error is flagged.
    // One missing zone skips the whole test.
    for (auto &k : cases) {
        if (!zone_installed(k.zone)) GTEST_SKIP() << k.zone << " is not installed";
        use_zone(k.zone);
        clear_message();
        eval_error = NO_ERROR;
        EXPECT_EQ(dts_seconds(k.month, k.day, k.year), k.first_instant) << k.zone;
        EXPECT_EQ(eval_error, ERROR) << k.zone;
        EXPECT_STREQ(last_message(), "Dts broke down") << k.zone;
    }
    // The day after a gap must convert with no error, so the error is reset first and the check
    // sees only this call.
    use_zone("America/Sao_Paulo");
    eval_error = NO_ERROR;
    EXPECT_EQ(dts_seconds(11, 5, 2018), 1541383200); // the next day is ordinary
    EXPECT_EQ(eval_error, 0);
}

TEST_F(DatesTest, DtsWhereMidnightComesTwice) {
    // Tehran's clocks went from 01:00 back to 00:00 on 5 August 1978: the day began at the
    // first of its two midnights.
    if (!zone_installed("Asia/Tehran")) GTEST_SKIP() << "Asia/Tehran is not installed";
    use_zone("Asia/Tehran");
    // Of the two midnights the earlier instant is taken. The next midnight is 271195200 -
    // 271105200 = 90000 s later, because the repeated hour made that day 25 hours long.
    EXPECT_EQ(dts_seconds(8, 5, 1978), 271105200);
    EXPECT_EQ(dts_seconds(8, 6, 1978), 271195200);
    EXPECT_EQ(eval_error, 0);
}

// date_constant takes day, month, year, the reverse of dts_seconds's month, day, year. A two-digit
// year from 0 to 69 becomes 20yy (24 → 2024, 69 → 2069), 70 to 99 becomes 19yy (99 → 1999), and
// four digits pass through. Year 1800 gives 0 with ERROR.
TEST_F(DatesTest, DateConstantCompletesTheCentury) {
    EXPECT_EQ(date_constant(4, 7, 24), dts_seconds(7, 4, 2024));
    EXPECT_EQ(date_constant(1, 1, 70), 0);
    EXPECT_EQ(date_constant(31, 12, 99), dts_seconds(12, 31, 1999));
    EXPECT_EQ(date_constant(1, 1, 69), dts_seconds(1, 1, 2069));
    EXPECT_EQ(date_constant(1, 2, 2030), dts_seconds(2, 1, 2030));
    EXPECT_EQ(eval_error, 0);
    EXPECT_EQ(date_constant(1, 1, 1800), 0);
    EXPECT_EQ(eval_error, ERROR);
}

TEST_F(DatesTest, TtsSecondsOfTheDay) {
    // Seconds since midnight: 23*3600 + 59*60 + 59 = 86399. Each part outside its clock range
    // gives 0 and ERROR.
    EXPECT_EQ(tts_seconds(23, 59, 59), 86399);
    EXPECT_EQ(tts_seconds(0, 0, 0), 0);
    EXPECT_EQ(eval_error, 0);
    int bad[][3] = {{24, 0, 0}, {0, 60, 0}, {0, 0, 60}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (const auto &b : bad) {
        eval_error = NO_ERROR;
        EXPECT_EQ(tts_seconds(b[0], b[1], b[2]), 0);
        EXPECT_EQ(eval_error, ERROR);
        EXPECT_STREQ(last_message(), "@tts: Invalid argument");
    }
}

TEST_F(DatesTest, TimePartsFollowTheZone) {
    const double t = 116989432; // Sun Sep 16 01:03:52 1973 UTC
    struct {
        int which;
        double at_utc, in_west;
    } parts[] = {{OP_HOUR, 1, 20}, {OP_MINUTE, 3, 3}, {OP_SECOND, 52, 52},
                 {OP_MONTH, 9, 9}, {OP_DAY, 16, 15},  {OP_YEAR, 1973, 1973}};
    // Each part is read in UTC and five hours west. At 01:03:52 UTC it is 20:03:52 the day before
    // in the west, so hour and day change while minute, second, month and year stay. Adding 0.9 s
    // must not carry into the next second.
    for (const auto &p : parts) {
        use_zone(utc);
        EXPECT_EQ(time_part(p.which, t), p.at_utc) << p.which;
        EXPECT_EQ(time_part(p.which, t + 0.9), p.at_utc) << p.which; // truncated
        use_zone(west);
        EXPECT_EQ(time_part(p.which, t), p.in_west) << p.which;
    }
    EXPECT_EQ(eval_error, 0);
    use_zone(west);
    // Time 0 is 19:00 on 31 Dec 1969 in the west zone and 10:00 on 1 Jan 1970 in the east zone, so
    // the year read from it depends on the zone.
    EXPECT_EQ(time_part(OP_YEAR, 0), 1969);
    use_zone(east);
    EXPECT_EQ(time_part(OP_YEAR, 0), 1970);
    EXPECT_EQ(time_part(OP_YEAR, 2240611200.0), 2041); // past the 32-bit end of time
    // This is the table's midnight of 31 Dec 9999 plus 86399, the last second of 9999 in UTC. Ten
    // hours east it is already in year 10000, and the part is still reported without error.
    EXPECT_EQ(time_part(OP_YEAR, 253402300799.0), 10000);
    EXPECT_EQ(time_part(OP_DAY, -86400.0 * 365), 1); // 1 January 1969, local
    EXPECT_EQ(eval_error, 0);
}

TEST_F(DatesTest, TimePartsOfUnconvertibleValues) {
    // NaN, the infinities and magnitudes far outside the supported years give 0 and ERROR. An op
    // code that names no time part is refused the same way.
    for (double t : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -1e20}) {
        eval_error = NO_ERROR;
        EXPECT_EQ(time_part(OP_YEAR, t), 0) << t;
        EXPECT_EQ(eval_error, ERROR);
    }
    eval_error = NO_ERROR;
    EXPECT_EQ(time_part(OP_ADD, 0), 0);
    EXPECT_EQ(eval_error, ERROR);
}

TEST_F(DatesTest, FirstConversionOfZeroIsNotTakenFromAnEmptyCache) {
    // The threadsafe style starts the test program afresh, so the cache is really empty.
    std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style re-runs the test program for the child, so the child's first conversion
    // is time 0 in the west zone with nothing converted before it. Year 1969 and hour 19 prove it
    // was computed. The previous style is restored afterwards.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            use_zone(west);
            exit(time_part(OP_YEAR, 0) == 1969 && time_part(OP_HOUR, 0) == 19 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(DatesTest, NowIsTheCurrentTime) {
    time_t before = time(nullptr);
    // OP_NOW ignores its argument; the result must lie between two time() readings taken around
    // the call.
    double now = time_part(OP_NOW, 0);
    time_t after = time(nullptr);
    EXPECT_GE(now, static_cast<double>(before));
    EXPECT_LE(now, static_cast<double>(after));
}

// The text follows the asctime layout, 24 characters with no trailing newline. A time too large to
// break down gives an empty text and ERROR.
TEST_F(DatesTest, DateText) {
    EXPECT_EQ(date_text(0), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(date_text(116989432), "Sun Sep 16 01:03:52 1973");
    EXPECT_EQ(date_text(2240611200), "Tue Jan  1 00:00:00 2041");
    use_zone(west);
    EXPECT_EQ(date_text(0), "Wed Dec 31 19:00:00 1969");
    EXPECT_EQ(date_text(0).size(), 24u);
    EXPECT_EQ(eval_error, 0);
    EXPECT_EQ(date_text(INT64_MAX), "");
    EXPECT_EQ(eval_error, ERROR);
}

} // namespace
