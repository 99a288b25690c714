#include "foundation/KxBufferedSend.h"

#include <algorithm>

TBufferedMS::TBufferedMS()
    : LastFlush(CurrentClock().Now()), FTimer(CreateTimer()), FLastFlushMs(CurrentClock().SteadyMs())
{
    FTimer->SetEnabled(false);
    FTimer->OnTimer = [this] { TimerTimer(); };
}

TBufferedMS::~TBufferedMS()
{
    FTimer->SetEnabled(false);
    FTimer->OnTimer = nullptr;
}

void TBufferedMS::SetLimits(int32_t thresholdBytes, int32_t ageLimitMs)
{
    SizeThreshold = thresholdBytes;
    AgeLimitMs = ageLimitMs;
}

void TBufferedMS::Write(const void* data, size_t n)
{
    const bool starts = Stream.Size() == 0;
    Stream.Write(data, n);
    if (starts && Stream.Size() > 0)
        ArmTimer();
}

bool TBufferedMS::ReadyToSend(bool force)
{
    const Clock& clock = CurrentClock();
    const int64_t nowMs = clock.SteadyMs();
    const int64_t elapsed = nowMs - FLastFlushMs;
    const size_t size = Stream.Size();
    if (size > 0 && (force || size >= static_cast<size_t>(std::max(SizeThreshold, 0)) || elapsed >= AgeLimitMs)) {
        ++FlushCount;
        LastFlush = clock.Now();
        FLastFlushMs = nowMs;
        FTimer->SetEnabled(false);
        return true;
    }
    // A batch written straight into the stream is watched as well.
    if (size > 0)
        ArmTimer();
    return false;
}

void TBufferedMS::ArmTimer()
{
    if (!OnFlush || FTimer->Enabled())
        return;
    const int64_t due = FLastFlushMs + AgeLimitMs - CurrentClock().SteadyMs();
    // At least 1 ms: a loop timer of 0 never fires.
    FTimer->SetInterval(static_cast<int>(std::clamp<int64_t>(due, 1, INT32_MAX)));
    FTimer->SetEnabled(true);
}

void TBufferedMS::TimerTimer()
{
    FTimer->SetEnabled(false);
    if (Stream.Size() == 0)
        return;
    if (OnFlush)
        OnFlush();
    // The owner's routine sends a due batch; one it kept waits for the next due moment.
    if (Stream.Size() > 0)
        ArmTimer();
}
