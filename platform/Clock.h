// Clock: the one source of "now" for the logic. The system clock is the default; tests
// install a fixed clock. Local time honours TZ.
#pragma once

#include <cstdint>
#include <ctime>

// Days since 1899-12-30 00:00 local time; the fraction is the time of day.
using TDateTime = double;

class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual TDateTime Now() const = 0;
    // Milliseconds of a steady clock, for ages and intervals.
    virtual int64_t SteadyMs() const = 0;
};

class SystemClock final : public Clock {
public:
    TDateTime Now() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        std::tm tm{};
        localtime_r(&ts.tv_sec, &tm);
        // Seconds since 1970-01-01 of the local wall clock, then onto the day scale.
        const int64_t localSeconds = static_cast<int64_t>(ts.tv_sec) + tm.tm_gmtoff;
        return static_cast<double>(localSeconds) / 86400.0 + 25569.0 +
               static_cast<double>(ts.tv_nsec / 1'000'000) / 86'400'000.0;
    }
    int64_t SteadyMs() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
    }
};

// A clock that stands still until the test moves it.
class FixedClock final : public Clock {
public:
    explicit FixedClock(TDateTime now = 0, int64_t steadyMs = 0) : FNow(now), FSteady(steadyMs) {}
    TDateTime Now() const override { return FNow; }
    int64_t SteadyMs() const override { return FSteady; }
    void Set(TDateTime now) { FNow = now; }
    // Moves both clocks on by ms milliseconds.
    void Advance(int64_t ms)
    {
        FNow += static_cast<double>(ms) / 86'400'000.0;
        FSteady += ms;
    }

private:
    TDateTime FNow;
    int64_t FSteady;
};

namespace detail {
inline const Clock& SystemClockInstance()
{
    static const SystemClock system;
    return system;
}
inline const Clock*& ClockSlot()
{
    static const Clock* current = &SystemClockInstance();
    return current;
}
} // namespace detail

// The clock every component reads.
inline const Clock& CurrentClock() { return *detail::ClockSlot(); }
// Installs another clock (nullptr restores the system clock); the caller keeps it alive.
inline void SetCurrentClock(const Clock* clock)
{
    detail::ClockSlot() = clock ? clock : &detail::SystemClockInstance();
}
