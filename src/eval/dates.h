// Dates and times: seconds since 1970 (UTC) from calendar values and back, in the local time
// zone. Time values are 64-bit; valid dates run from 1 January 1970 to 31 December 9999.
#pragma once
#include <cstdint>

// Local midnight of the date as seconds since 1970; ERROR and 0 for an invalid date.
double dts_seconds(int month, int day, int year);
// Seconds from midnight; ERROR and 0 when a field is out of range.
double tts_seconds(int hours, int minutes, int seconds);
// which: OP_HOUR, OP_MINUTE, OP_SECOND, OP_MONTH, OP_DAY, OP_YEAR of the time t, or OP_NOW
// (t unused) for the current time. The last conversion is kept for the next call.
double time_part(int which, double t);
// The 24-character local date text of t, as "Thu Jan  1 00:00:00 1970", owned. A time the
// C library cannot convert gives an empty string and ERROR.
char *date_string(int64_t t);
// The date constant d_m_y of formulas: a two-digit year below 70 is 20yy, 70 to 99 is 19yy.
double date_constant(int day, int month, int year);
// Days in each month, January first; February as set for the year of the last @dts.
extern int days_in_month[12];
