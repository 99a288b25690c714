// TBufferedMS: the send accumulator of the Tick2 producers. The owner writes records into
// Stream and asks ReadyToSend after each; a batch leaves once it holds the size threshold
// or its age limit passed since the last batch. With OnFlush set, a 1000 ms timer calls it
// when data waited without being asked about.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/KxMemoryStream.h"
#include "platform/Clock.h"
#include "platform/Timer.h"

class TBufferedMS {
public:
    TBufferedMS();
    ~TBufferedMS();
    TBufferedMS(const TBufferedMS&) = delete;
    TBufferedMS& operator=(const TBufferedMS&) = delete;

    void SetLimits(int32_t thresholdBytes, int32_t ageLimitMs);

    // True (and a new age period starts) when the stream holds data and reached the
    // threshold or the age limit. The caller then sends the bytes and empties the stream.
    bool ReadyToSend();

    // Written and emptied by the owner.
    TMemoryStream Stream;
    Timer& FlushTimer() { return *FTimer; }

    int32_t Spare = 0;
    int32_t FlushCount = 0;
    int32_t SizeThreshold = 1024;
    int32_t AgeLimitMs = 0;
    // Time of the last batch (creation at first).
    TDateTime LastFlush;
    std::function<void()> OnFlush;

private:
    void TimerTimer();

    std::unique_ptr<Timer> FTimer;
    // The age is measured on the steady clock, so a change of the wall clock neither holds
    // a batch back nor sends one early.
    int64_t FLastFlushMs;
};
