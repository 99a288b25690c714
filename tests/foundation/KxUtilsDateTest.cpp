#include "foundation/KxUtilsDate.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(UtilsDate, EncodeDecodeRoundTrip)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1998, 12, 1), kTickTimeBase);
    EXPECT_EQ(EncodeDate(2023, 2, 29), 0.0); // not a leap year
    int y, m, d, h, n, s, ms;
    const TDateTime t = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 999);
    DecodeDate(t, y, m, d);
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ(std::tie(y, m, d, h, n, s, ms), std::make_tuple(2024, 2, 29, 23, 59, 58, 999));
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7); // a Saturday
}

TEST(UtilsDate, FormatPatterns)
{
    const TDateTime t = EncodeDate(2008, 3, 31) + EncodeTime(14, 5, 9, 42);
    struct Case { const char* pattern; const char* text; };
    const Case cases[] = {
        {"ddd dd hh:nn:ss", "Mon 31 14:05:09"},
        {"hh:nn:ss:zzz", "14:05:09:042"},
        {"yyyymmdd", "20080331"},
        {"dd-mm-yyyy", "31-03-2008"},
        {"dd/mm/yy", "31/03/08"},
        {"hh:mm", "14:05"},          // m right after an hour is minutes
        {"d mmm yyyy", "31 Mar 2008"},
        {"dddd, mmmm", "Monday, March"},
        {"h:nn am/pm", "2:05 pm"},
        {"hh:nn:ss ampm", "02:05:09 PM"},
        {"\"at\" hh'h'", "at 14h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, t), c.text) << c.pattern;
}

TEST(UtilsDate, TickTimeConversions)
{
    EXPECT_EQ(DateTimeToEpochSeconds(36130.0), 0);
    EXPECT_EQ(DateTimeToEpochSeconds(36131.0), 86400);
    EXPECT_EQ(DateTimeToEpochSeconds(36130.5), 43200);
    EXPECT_EQ(DateTimeToEpochSeconds(36000.0), 0); // before the base
    // Times no clock gives, as a damaged dump header carries them, have no tick time.
    for (const TDateTime off : {1e300, HUGE_VAL, std::nan(""), EncodeDate(9999, 12, 31) + 1.0})
        EXPECT_EQ(DateTimeToEpochSeconds(off), 0) << off;
    EXPECT_NE(DateTimeToEpochSeconds(EncodeDate(9999, 12, 31)), 0); // the last day still converts, wrapped
    // A half second rounds to even.
    EXPECT_EQ(DateTimeToEpochSeconds(36131.0 + 0.5 / 86400.0), 86400);
    EXPECT_EQ(DateTimeToEpochSeconds(36131.0 + 1.5 / 86400.0), 86402);
    EXPECT_DOUBLE_EQ(EpochSecondsToDateTime(43200), 36130.5);
    const TDateTime t = EncodeDate(2026, 12, 11) + EncodeTime(9, 15, 0, 0);
    EXPECT_EQ(EpochSecondsToDateTime(DateTimeToEpochSeconds(t)), t);
    EXPECT_DOUBLE_EQ(ExchangeSecondsToDateTime(86400 + 3600), EncodeDate(1980, 1, 2) + 1.0 / 24);
}

TEST(UtilsDate, StrToIntLoose)
{
    struct Case { const char* text; int32_t value; };
    const Case cases[] = {
        {"12,345.67", 12345}, {"-0045", -45}, {"4 5-", -45}, {"", 0}, {"abc", 0},
        {"99999999999", 0},   {"+-7", 7},     {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"2147483648", 0}, {".5", 0}, {"00000000000001", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToIntLoose(c.text), c.value) << c.text;
}

TEST(UtilsDate, ParseDateMultiFormat)
{
    struct Case { const char* text; TDateTime value; };
    const Case cases[] = {
        {"2008-03-31", EncodeDate(2008, 3, 31)},
        {"31/03/2008", EncodeDate(2008, 3, 31)},   // only day-first reads it
        {"03/31/2008", EncodeDate(2008, 3, 31)},   // month-first before day-first
        {"04/05/2008", EncodeDate(2008, 4, 5)},
        {"31-03-08", EncodeDate(2031, 3, 8)},      // year-first wins
        {"2008/03/31 09:15:30", EncodeDate(2008, 3, 31) + EncodeTime(9, 15, 30, 0)},
        {"31/03/2008 2:05 PM", EncodeDate(2008, 3, 31) + EncodeTime(14, 5, 0, 0)},
        {"31/03/99", EncodeDate(1999, 3, 31)},
        {"not a date", 0}, {"", 0}, {"32/13/2008", 0}, {"2008-03-31 25:00", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDateMultiFormat(c.text, 2026), c.value) << c.text;
}

TEST(UtilsDate, ClocksGiveLocalTime)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    const TDateTime expected = EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
                               EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
    EXPECT_NEAR(Now(), expected, 2.0 / 86400);

    FixedClock fixed(EncodeDate(2026, 12, 11) + EncodeTime(9, 15, 0, 0), 100);
    SetCurrentClock(&fixed);
    fixed.Advance(1500);
    EXPECT_EQ(FormatDateTime("hh:nn:ss:zzz", Now()), "09:15:01:500");
    EXPECT_EQ(CurrentClock().SteadyMs(), 1600);
    SetCurrentClock(nullptr);
    EXPECT_NEAR(Now(), expected, 2.0 / 86400);
}

TEST(UtilsDate, TimeDiffSecondsDropsWholeDays)
{
    const TDateTime a = EncodeDate(2026, 1, 1) + EncodeTime(10, 0, 0, 0);
    EXPECT_EQ(TimeDiffSeconds(a + EncodeTime(1, 2, 3, 0), a), 3723);
    EXPECT_EQ(TimeDiffSeconds(a + 2 + EncodeTime(0, 0, 5, 0), a), 5);
}

TEST(UtilsDate, TryStrToTimeReadsTimesOfDay)
{
    struct Case {
        const char* text;
        bool ok;
        int h, n, s;
    } cases[] = {
        {"9:00:00 AM", true, 9, 0, 0}, {"5:00:00 PM", true, 17, 0, 0}, {"12:30 am", true, 0, 30, 0},
        {"23:59:59", true, 23, 59, 59}, {" 07:05 ", true, 7, 5, 0},     {"25:00", false, 0, 0, 0},
        {"13:00 PM", false, 0, 0, 0},    {"9", false, 0, 0, 0},          {"9:00 x", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TDateTime t = -1;
        EXPECT_EQ(TryStrToTime(c.text, t), c.ok) << c.text;
        if (c.ok)
            EXPECT_NEAR(t, EncodeTime(c.h, c.n, c.s, 0), 1e-9) << c.text;
        else
            EXPECT_EQ(t, -1) << c.text;
    }
}
