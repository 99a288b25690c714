#include "foundation/KxFileClock.h"

#include <cstdint>

namespace {

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

} // namespace

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

timespec RealNow()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

bool Settled(const timespec& changed, const timespec& lookedAt)
{
    const int64_t settle = changed.tv_nsec == 0 ? int64_t{kSettleSeconds} * 1'000'000'000 : 100'000'000;
    return Nanoseconds(lookedAt) - Nanoseconds(changed) > settle;
}
