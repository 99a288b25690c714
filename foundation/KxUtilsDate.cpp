/*
 * Converts between calendar dates, times of day and TDateTime day numbers, and formats and parses
 * them as text. Encoding adds the 1970 offset to DaysFromCivil. Decoding first rounds to the whole
 * millisecond in SplitDateTime, so DecodeDate, DecodeTime and DayOfWeek agree on which day a value
 * near midnight belongs to. Parsing runs a small Scanner over the text once per field order,
 * ScanDate then an optional ScanTime, and the first order whose fields make a valid date wins.
 * Tick-time and exchange-second conversions and a lenient integer reader complete the helpers.
 */
#include "foundation/KxUtilsDate.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <string_view>

#include "foundation/KxUtilsString.h"

namespace {

constexpr int64_t kMSecsPerDay = 86'400'000;
// Day number of 1970-01-01 on the TDateTime scale.
constexpr int64_t kUnixDateDelta = 25569;
// 10000-01-01: past the last day the calendar holds.
constexpr TDateTime kEndOfCalendar = 2958466.0;

// Indexed by DayOfWeek minus 1, so Sunday comes first.
constexpr const char* kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
// Indexed by month minus 1, with the month taken from DecodeDate.
constexpr const char* kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonthNames[] = {"January", "February", "March",     "April",
                                           "May",     "June",     "July",      "August",
                                           "September", "October", "November", "December"};

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; TryEncodeDate checks the month before it calls this.
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Counts the year from March so that February's leap day falls at its end. Example,
    // 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    // Floor division, so negative day counts get a negative era rather than one truncated toward
    // zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    // mp counts months from March (0 = March), so mp 10 and 11 are January and February of the
    // next civil year; that is why the year adds one when month <= 2.
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The date as whole days and the time of day as milliseconds, the time rounded to the
// millisecond first so that 23:59:59.9996 reads as the next midnight.
void SplitDateTime(TDateTime d, int64_t& days, int64_t& msecs)
{
    // Rounding comes before the split: 0.99999999 days gives 86,400,000 ms, so days 1 and msecs 0,
    // not day 0 at 23:59:59.999.
    const int64_t total = std::llround(d * static_cast<double>(kMSecsPerDay));
    days = total / kMSecsPerDay;
    msecs = total % kMSecsPerDay;
    // Example: -1.25 gives total -108,000,000, days -1 (the division truncates toward zero) and
    // msecs 21,600,000, which is 06:00.
    if (msecs < 0) {
        // Before 1899-12-30 the fraction counts from the day's start, as the day number does.
        msecs = -msecs;
    }
}

void AppendNumber(std::string& out, int value, int width)
{
    // Pads with leading zeros up to width; a longer number is written in full, so 2024 at width 2
    // stays 2024.
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}

// The text from pos on begins with the prefix, ignoring case.
bool HasAt(std::string_view s, size_t pos, std::string_view prefix)
{
    // pos may equal s.size(), which gives an empty text; a larger pos makes substr throw
    // std::out_of_range.
    return StartsWithText(s.substr(pos), prefix);
}

int CurrentLocalYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The POSIX reentrant form; tm_year counts from 1900.
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

// ---- Reading dates and times -------------------------------------------------------------

enum class DateOrder { YMD, MDY, DMY };

// Holds a reference to the text, so the string must outlive the scanner; pos only moves forward.
struct Scanner {
    const std::string& s;
    size_t pos = 0;

    void Blanks()
    {
        // Only spaces are skipped, not tabs.
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
    }
    // Up to four digits, as a date field never needs more.
    bool Number(int& value, int& length)
    {
        Blanks();
        const size_t start = pos;
        value = 0;
        // Reading stops once the value reaches 1000, so the fifth digit of "20240" stays unread
        // for the next step.
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && value < 1000)
            value = value * 10 + (s[pos++] - '0');
        length = static_cast<int>(pos - start);
        // length counts every digit read, leading zeros included, and ScanDate uses it to tell a
        // two-digit year.
        return length > 0;
    }
    bool Char(char c)
    {
        Blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool AtEnd()
    {
        Blanks();
        return pos >= s.size();
    }
};

bool ScanDate(Scanner& sc, DateOrder order, int currentYear, TDateTime& out)
{
    int n1, n2, n3, l1, l2, l3;
    // A date needs at least two numbers separated by '/'.
    if (!(sc.Number(n1, l1) && sc.Char('/') && sc.Number(n2, l2)))
        return false;
    int y, m, d;
    if (sc.Char('/')) {
        if (!sc.Number(n3, l3))
            return false;
        int yearLength;
        switch (order) {
        case DateOrder::MDY: y = n3; yearLength = l3; m = n1; d = n2; break;
        case DateOrder::DMY: y = n3; yearLength = l3; m = n2; d = n1; break;
        // The default branch is YMD.
        default:             y = n1; yearLength = l1; m = n2; d = n3; break;
        }
        // Example with currentYear 2025: centuryBase is 1975, so 30 becomes 1930, which is below
        // 1975, and then 2030; 80 becomes 1980. Two-digit years thus fall in 1975 to 2074.
        if (yearLength <= 2) {
            const int centuryBase = currentYear - 50;
            y += centuryBase / 100 * 100;
            if (y < centuryBase)
                y += 100;
        }
    } else {
        // Two fields: a day and a month of the current year.
        y = currentYear;
        // With two fields, YMD and MDY both read the month first; only DMY reads the day first.
        if (order == DateOrder::DMY) { d = n1; m = n2; }
        else                         { m = n1; d = n2; }
    }
    // One trailing '/' after the date is accepted and skipped.
    sc.Char('/');
    // Range and month-length checks happen here, so 2/30 fails and the caller tries the next
    // order.
    return TryEncodeDate(y, m, d, out);
}

bool ScanTime(Scanner& sc, TDateTime& out)
{
    // s and ms start at 0, so "h:nn" gives whole minutes.
    int h, n, s = 0, ms = 0, len;
    if (!sc.Number(h, len) || !sc.Char(':') || !sc.Number(n, len))
        return false;
    if (sc.Char(':')) {
        if (!sc.Number(s, len))
            return false;
        // The fraction is read as a plain number, so ".5" means 5 ms.
        if (sc.Char('.') && !sc.Number(ms, len))
            return false;
    }
    sc.Blanks();
    // The suffix match ignores case and may follow blanks.
    if (HasAt(sc.s, sc.pos, "am") || HasAt(sc.s, sc.pos, "pm")) {
        // With a suffix, hour 0 and hours above 12 are rejected.
        if (h == 0 || h > 12)
            return false;
        const bool pm = std::tolower(static_cast<unsigned char>(sc.s[sc.pos])) == 'p';
        // 12 am gives 0, 12 pm gives 12, 3 pm gives 15.
        h = h % 12 + (pm ? 12 : 0);
        // Only the two letters are consumed; callers check that nothing else follows.
        sc.pos += 2;
    }
    return TryEncodeTime(h, n, s, ms, out);
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    // Years 1 to 9999 only, which ends just before kEndOfCalendar.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // Example: 1970-01-01 gives 0 + 25569 = 25569.
    out = static_cast<TDateTime>(DaysFromCivil(year, month, day) + kUnixDateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    // Example: 06:00:00.000 is 21,600,000 ms, a quarter day, 0.25; the largest time, 23:59:59.999,
    // stays below 1.
    out = static_cast<TDateTime>(((hour * 60 + minute) * 60 + second) * 1000 + msec) /
          static_cast<TDateTime>(kMSecsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime d = 0;
    // 0 is also 1899-12-30, so an invalid date cannot be told apart from that day here.
    return TryEncodeDate(year, month, day, d) ? d : 0;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime t = 0;
    return TryEncodeTime(hour, minute, second, msec, t) ? t : 0;
}

void DecodeDate(TDateTime d, int& year, int& month, int& day)
{
    int64_t days, msecs;
    SplitDateTime(d, days, msecs);
    // Removing the offset gives days since 1970, the scale CivilFromDays expects.
    CivilFromDays(days - kUnixDateDelta, year, month, day);
}

void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& msec)
{
    int64_t days, msecs;
    SplitDateTime(d, days, msecs);
    // SplitDateTime leaves msecs in 0 to 86,399,999, so hour stays within 0 to 23.
    msec = static_cast<int>(msecs % 1000);
    const int64_t secs = msecs / 1000;
    second = static_cast<int>(secs % 60);
    minute = static_cast<int>(secs / 60 % 60);
    hour = static_cast<int>(secs / 3600);
}

int DayOfWeek(TDateTime d)
{
    int64_t days, msecs;
    // Example: day 0 gives (6 % 7 + 7) % 7 + 1 = 7, Saturday; day -1 gives 6, Friday. The added 7
    // keeps negative remainders in range.
    SplitDateTime(d, days, msecs);
    // 1899-12-30 was a Saturday.
    return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

std::string FormatDateTime(const std::string& pattern, TDateTime d)
{
    int year, month, day, hour, minute, second, msec;
    DecodeDate(d, year, month, day);
    DecodeTime(d, hour, minute, second, msec);
    // Made 0-based to index the name tables.
    const int dow = DayOfWeek(d) - 1;

    // An "am/pm", "ampm" or "a/p" anywhere in the pattern switches the hours to the 12-hour clock.
    bool twelveHour = false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (HasAt(pattern, i, "am/pm") || HasAt(pattern, i, "ampm") ||
            HasAt(pattern, i, "a/p"))
            twelveHour = true;
    // Example: hour 0 shows as 12 and 13 as 1.
    const int shownHour = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;

    std::string out;
    out.reserve(pattern.size() + 8);
    // Decides whether the next m or mm means minutes or months.
    bool lastWasHour = false;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t run = 1;
        // A run is repeated letters ignoring case, so "Dd" counts as dd.
        while (i + run < pattern.size() &&
               std::tolower(static_cast<unsigned char>(pattern[i + run])) == lc)
            ++run;
        bool hourToken = false;
        switch (lc) {
        case '"':
        case '\'': {
            // Quoted text is copied without its quotes; an unclosed quote takes the rest of the
            // pattern as literal text.
            const size_t close = pattern.find(c, i + 1);
            const size_t end = close == std::string::npos ? pattern.size() : close;
            out.append(pattern, i + 1, end - i - 1);
            i = close == std::string::npos ? end : end + 1;
            continue;
        }
        case 'd':
            if (run == 1 || run == 2) AppendNumber(out, day, static_cast<int>(run));
            else if (run == 3) out += kShortDayNames[dow];
            else out += kLongDayNames[dow];
            // A longer run consumes only four letters and the rest starts a new token, so "ddddd"
            // writes the long name and then the day number.
            run = run > 4 ? 4 : run;
            break;
        case 'm':
            // Only runs of one or two become minutes; "hh:mmm" still writes a short month name.
            if (lastWasHour && run <= 2) AppendNumber(out, minute, static_cast<int>(run));
            else if (run <= 2) AppendNumber(out, month, static_cast<int>(run));
            else if (run == 3) out += kShortMonthNames[month - 1];
            else { out += kLongMonthNames[month - 1]; run = 4; }
            break;
        case 'y':
            // Three or more y's give the four-digit year, and the whole run is consumed.
            if (run <= 2) AppendNumber(out, year % 100, 2);
            else AppendNumber(out, year, 4);
            break;
        case 'h':
            run = run > 2 ? 2 : run;
            AppendNumber(out, shownHour, static_cast<int>(run));
            hourToken = true;
            break;
        case 'n':
            run = run > 2 ? 2 : run;
            AppendNumber(out, minute, static_cast<int>(run));
            break;
        case 's':
            run = run > 2 ? 2 : run;
            AppendNumber(out, second, static_cast<int>(run));
            break;
        case 'z':
            // A run of two counts as one z, so its second letter starts another token.
            run = run >= 3 ? 3 : 1;
            AppendNumber(out, msec, static_cast<int>(run));
            break;
        case 'a':
            // The case of the first letter sets the case of both output letters: "AM/PM" gives AM
            // or PM, "am/pm" gives am or pm.
            if (HasAt(pattern, i, "am/pm")) {
                out += hour < 12 ? "am" : "pm";
                if (std::isupper(static_cast<unsigned char>(c))) {
                    out[out.size() - 2] = static_cast<char>(std::toupper(out[out.size() - 2]));
                    out[out.size() - 1] = 'M';
                }
                // run becomes the token's length, so i skips the whole token whatever run the
                // letter 'a' started.
                run = 5;
            } else if (HasAt(pattern, i, "ampm")) {
                // The locale's AM and PM texts.
                out += hour < 12 ? "AM" : "PM";
                run = 4;
            } else if (HasAt(pattern, i, "a/p")) {
                out += hour < 12 ? (std::isupper(static_cast<unsigned char>(c)) ? 'A' : 'a')
                                 : (std::isupper(static_cast<unsigned char>(c)) ? 'P' : 'p');
                run = 3;
            } else {
                // An 'a' that starts none of the tokens is copied as it stands.
                out.append(run, c);
            }
            break;
        default:
            out.append(run, c);
            break;
        }
        // Blanks and separators keep an hour pending, so "hh:mm" reads minutes.
        if (hourToken) lastWasHour = true;
        else if (lc != ':' && lc != ' ') lastWasHour = false;
        // Whatever each case set run to, i moves past exactly the letters it consumed.
        i += run;
    }
    return out;
}

int32_t DateTimeToEpochSeconds(TDateTime d)
{
    // A time off the calendar (a damaged dump header, say) has no tick time, and its day
    // count would not fit the arithmetic below.
    if (!(d > kTickTimeBase) || !(d < kEndOfCalendar))
        return 0;
    // Example: kTickTimeBase + 1.5 gives whole 36131, seconds 43,200 and total 86,400 + 43,200 =
    // 129,600.
    const double whole = std::floor(d);
    // The time of day is rounded to the nearest whole second.
    const double seconds = std::nearbyint((d - whole) * 86400.0);
    const int64_t total = (static_cast<int64_t>(whole) - static_cast<int64_t>(kTickTimeBase)) * 86400 +
                          static_cast<int64_t>(seconds);
    // The field is 32 bits wide; dates after 2067 wrap as the record's own arithmetic does.
    return static_cast<int32_t>(static_cast<uint32_t>(total));
}

TDateTime EpochSecondsToDateTime(int32_t seconds)
{
    // The inverse of DateTimeToEpochSeconds; a negative count gives times before the base.
    return seconds / 86400.0 + kTickTimeBase;
}

TDateTime ExchangeSecondsToDateTime(int64_t seconds)
{
    // Encoded once, on the first call.
    static const TDateTime base = EncodeDate(1980, 1, 1);
    return base + static_cast<double>(seconds) / 86400.0;
}

int32_t StrToIntLoose(const std::string& text)
{
    bool negative = false, signSeen = false, afterPoint = false, anyDigit = false;
    int64_t value = 0;
    bool overflow = false;
    for (const char c : text) {
        // Only the first '+' or '-' counts, wherever it stands: "1-2" reads as -12 and "+-5" as 5.
        if ((c == '+' || c == '-') && !signSeen) {
            signSeen = true;
            negative = c == '-';
        } else if (c == '.') {
            // Digits after a point are dropped, while other characters are skipped and digits
            // around them joined: "1a2" reads as 12.
            afterPoint = true;
        } else if (c >= '0' && c <= '9' && !afterPoint) {
            anyDigit = true;
            if (!overflow) {
                value = value * 10 + (c - '0');
                // A limit of 2,147,483,648 lets "-2147483648" give INT32_MIN; the same digits
                // without a minus give 0 at the final check.
                if (value > 2147483648LL)
                    overflow = true;
            }
        }
    }
    if (!anyDigit || overflow)
        return 0;
    if (negative)
        return static_cast<int32_t>(-value);
    return value > 2147483647LL ? 0 : static_cast<int32_t>(value);
}

TDateTime ParseDateMultiFormat(const std::string& text)
{
    return ParseDateMultiFormat(text, CurrentLocalYear());
}

TDateTime ParseDateMultiFormat(const std::string& text, int currentYear)
{
    std::string s = text;
    // So "2024-03-05" reads like "2024/03/05".
    for (char& c : s)
        if (c == '-')
            c = '/';
    // The two- and four-digit variants of each order read alike: the year's own digit
    // count decides the century, so one attempt per field order covers both.
    for (const DateOrder order : {DateOrder::YMD, DateOrder::MDY, DateOrder::DMY}) {
        Scanner sc{s};
        TDateTime date = 0, time = 0;
        // Example: for "25/4", YMD and MDY take 25 as the month and fail, and DMY gives 25 April
        // of currentYear. "01/02/03" is read year-first, as 2001-02-03.
        if (!ScanDate(sc, order, currentYear, date))
            continue;
        // Anything after the date must be one complete time and nothing more, or the next order is
        // tried.
        if (!sc.AtEnd() && !(ScanTime(sc, time) && sc.AtEnd()))
            continue;
        // The time is a day fraction added to the whole-day date.
        return date + time;
    }
    return 0;
}

int32_t TimeDiffSeconds(TDateTime later, TDateTime earlier)
{
    int h, n, s, ms;
    const TDateTime diff = later - earlier;
    // Example: a diff of 1.5 keeps 0.5, giving 43,200; a diff of -0.25 gives fabs 0.25, which is
    // 21,600, so the sign is dropped.
    DecodeTime(std::fabs(diff - std::trunc(diff)), h, n, s, ms);
    return h * 3600 + n * 60 + s;
}

bool TryStrToTime(const std::string& text, TDateTime& time)
{
    Scanner sc{text};
    TDateTime t = 0;
    // No date part is read here, only a time.
    if (!ScanTime(sc, t))
        return false;
    sc.Blanks();
    // AtEnd skips blanks as well.
    if (!sc.AtEnd())
        return false;
    time = t;
    return true;
}
