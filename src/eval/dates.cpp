// Dates and times: calendar dates to local midnight in seconds since 1970, times of day to
// seconds, a time value back to its local calendar fields (with a one-entry cache), and the
// fixed-width date text that users cut apart with @substr. Time values are 64-bit throughout.
#include "eval/dates.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "eval/eval.h"
#include "model/alloc.h"
#include "model/expr.h"
#include "model/host.h"

int days_in_month[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

const int first_year = 1970;
const int last_year = 9999;

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the date, on the Gregorian calendar (valid for any year).
int64_t days_since_epoch(int64_t year, int month, int day) {
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t year_of_era = year - era * 400;
    int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

bool local_fields(int64_t t, struct tm *out) {
    time_t tt = static_cast<time_t>(t);
    return localtime_r(&tt, out) != nullptr;
}

bool is_local_midnight_of(const struct tm &l, int month, int day, int year) {
    return l.tm_year + 1900 == year && l.tm_mon + 1 == month && l.tm_mday == day &&
           l.tm_hour == 0 && l.tm_min == 0 && l.tm_sec == 0;
}

// The first second whose local date is the given day (days since 1970), found by halving the
// span from two days before that day's midnight UTC, which is locally an earlier day in any
// zone, to two days after it, which is locally that day or later.
int64_t first_instant_of(int64_t days) {
    int64_t before = (days - 2) * 86400, after = (days + 2) * 86400;
    struct tm l;
    while (after - before > 1) {
        int64_t middle = before + (after - before) / 2;
        if (!local_fields(middle, &l)) return after;
        if (days_since_epoch(l.tm_year + 1900LL, l.tm_mon + 1, l.tm_mday) < days)
            before = middle;
        else
            after = middle;
    }
    return after;
}

// The time-part cache: the last time value converted and its local fields, with the zone
// offset in force then, so that a change of zone is not answered from the cache.
struct {
    bool filled;
    int64_t time;
    long zone;
    struct tm fields;
} last_conversion;

// Time values beyond this cannot be broken down (the year would not fit an int).
const double largest_time = 6.7e16;

} // namespace

double dts_seconds(int month, int day, int year) {
    days_in_month[1] = is_leap_year(year) ? 29 : 28;
    if (month < 1 || month > 12 || day < 1 || day > days_in_month[month - 1] || year < first_year ||
        year > last_year) {
        show_message("@dts: invalid argument");
        eval_error = ERROR;
        return 0;
    }
    int64_t t = days_since_epoch(year, month, day) * 86400;

    // Midnight UTC of the date lies up to a day away from local midnight: step by the day and
    // time-of-day difference until the local fields agree. A daylight-saving change inside the
    // step can need a second round.
    struct tm l;
    for (int round = 0; round < 4; round++) {
        if (!local_fields(t, &l) || is_local_midnight_of(l, month, day, year)) break;
        int64_t day_error = days_since_epoch(l.tm_year + 1900LL, l.tm_mon + 1, l.tm_mday) -
                            days_since_epoch(year, month, day);
        t -= day_error * 86400 + l.tm_hour * 3600 + l.tm_min * 60 + l.tm_sec;
    }
    int64_t days = days_since_epoch(year, month, day);
    if (!local_fields(t, &l) || !is_local_midnight_of(l, month, day, year)) {
        // A zone whose clocks skip midnight on that date has no local midnight to give: the
        // day starts at its first instant instead.
        show_message("Dts broke down");
        eval_error = ERROR;
        return static_cast<double>(first_instant_of(days));
    }
    // Clocks set back across midnight show it twice; the day starts at the first.
    if (local_fields(t - 1, &l) &&
        days_since_epoch(l.tm_year + 1900LL, l.tm_mon + 1, l.tm_mday) == days)
        t = first_instant_of(days);
    return static_cast<double>(t);
}

double tts_seconds(int hours, int minutes, int seconds) {
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
        show_message("@tts: Invalid argument");
        eval_error = ERROR;
        return 0;
    }
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

double time_part(int which, double t) {
    if (which == OP_NOW) return static_cast<double>(time(nullptr));
    if (which < OP_HOUR || which > OP_YEAR || !(std::fabs(t) < largest_time)) {
        eval_error = ERROR;
        return 0;
    }
    int64_t whole = static_cast<int64_t>(t);
    if (!last_conversion.filled || last_conversion.time != whole ||
        last_conversion.zone != timezone) {
        struct tm fields;
        if (!local_fields(whole, &fields)) {
            eval_error = ERROR;
            return 0;
        }
        last_conversion.filled = true;
        last_conversion.time = whole;
        last_conversion.zone = timezone;
        last_conversion.fields = fields;
    }
    const struct tm &f = last_conversion.fields;
    switch (which) {
    case OP_HOUR: return f.tm_hour;
    case OP_MINUTE: return f.tm_min;
    case OP_SECOND: return f.tm_sec;
    case OP_MONTH: return f.tm_mon + 1;
    case OP_DAY: return f.tm_mday;
    default: return f.tm_year + 1900.0;
    }
}

char *date_string(int64_t t) {
    // The C library's date text, built here so that the day and month names never follow the
    // user's locale.
    static const char day_names[] = "SunMonTueWedThuFriSat";
    static const char month_names[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    struct tm f;
    if (t <= -largest_time || t >= largest_time || !local_fields(t, &f)) {
        eval_error = ERROR;
        return velaxstrdup("");
    }
    char text[64];
    snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %lld", day_names + 3 * f.tm_wday,
             month_names + 3 * f.tm_mon, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec,
             f.tm_year + 1900LL);
    return velaxstrdup(text);
}

double date_constant(int day, int month, int year) {
    if (year >= 0 && year < 70)
        year += 2000;
    else if (year >= 70 && year < 100)
        year += 1900;
    return dts_seconds(month, day, year);
}
