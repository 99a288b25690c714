#include "foundation/KxBufferedSend.h"

TBufferedMS::TBufferedMS()
    : LastFlush(CurrentClock().Now()), FTimer(CreateTimer()), FLastFlushMs(CurrentClock().SteadyMs())
{
    FTimer->SetInterval(1000);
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

bool TBufferedMS::ReadyToSend()
{
    const Clock& clock = CurrentClock();
    const int64_t nowMs = clock.SteadyMs();
    const int64_t elapsed = nowMs - FLastFlushMs;
    const size_t size = Stream.Size();
    if (size > 0 && (size >= static_cast<size_t>(SizeThreshold < 0 ? 0 : SizeThreshold) ||
                     elapsed >= AgeLimitMs)) {
        ++FlushCount;
        LastFlush = clock.Now();
        FLastFlushMs = nowMs;
        return true;
    }
    FTimer->SetEnabled(static_cast<bool>(OnFlush));
    return false;
}

void TBufferedMS::TimerTimer()
{
    FTimer->SetEnabled(false);
    if (OnFlush)
        OnFlush();
}
