// Date and time helpers on the day-count time base the whole system uses:
// TDateTime is days since 1899-12-30 00:00 local time, the fraction the time of day.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"

// The current local time of the installed clock.
inline TDateTime Now() { return CurrentClock().Now(); }

// 1998-12-01 00:00, the zero of tick time.
inline constexpr TDateTime kTickTimeBase = 36130.0;

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
// Whole-valued shortcuts for dates known to be valid; an invalid one gives 0.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);

void DecodeDate(TDateTime d, int& year, int& month, int& day);
void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime d);

// Patterns: d dd ddd dddd, m mm mmm mmmm (minutes right after h/hh), yy yyyy,
// h hh, n nn, s ss, z zzz, am/pm, ampm (AM/PM), a/p, '/' and ':' separators, "..." and '...' literals.
std::string FormatDateTime(const std::string& pattern, TDateTime d);

// Tick time: whole seconds since kTickTimeBase; 0 for anything up to that instant and for
// anything past the year 9999 (not a time at all).
int32_t DateTimeToEpochSeconds(TDateTime d);
TDateTime EpochSecondsToDateTime(int32_t seconds);
// The NSE feeds count seconds from 1980-01-01 00:00.
TDateTime ExchangeSecondsToDateTime(int64_t seconds);

// Digits of the text before the decimal point with the first sign met; 0 when none or on overflow.
int32_t StrToIntLoose(const std::string& text);

// A date with an optional time, tried year-first, month-first, then day-first ('-' read as '/');
// 0 when no order reads it. Two-digit years fall in the 100 years from currentYear - 50.
TDateTime ParseDateMultiFormat(const std::string& text);
TDateTime ParseDateMultiFormat(const std::string& text, int currentYear);

// Time of day of (later - earlier) in seconds, whole days dropped.
int32_t TimeDiffSeconds(TDateTime later, TDateTime earlier);

// A time of day: "h:nn", "h:nn:ss" or "h:nn:ss.zzz", optionally followed by AM or PM.
// False (time unchanged) for any other text.
bool TryStrToTime(const std::string& text, TDateTime& time);
