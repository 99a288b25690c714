// When a look at a file or folder can be trusted to have seen its last change. A change in
// the same tick of the file system's clock as a look leaves its times as they were, so a
// look counts as settled only once the change time lies a whole tick behind it. A time of
// whole seconds may come from a clock of seconds (FAT's of two); a finer one ticks at least
// a hundred times a second.
#pragma once

#include <ctime>

// The coarsest clock of a file system in use (FAT's).
inline constexpr time_t kSettleSeconds = 2;

bool SameTime(const timespec& a, const timespec& b);
// The real time now, to be taken before the look whose bytes it vouches for.
timespec RealNow();
// No later change can share the tick of a change at `changed`, seen by a look at `lookedAt`.
bool Settled(const timespec& changed, const timespec& lookedAt);
