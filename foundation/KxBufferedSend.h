// TBufferedMS: the send accumulator of the Tick2 producers. Records gather into one batch
// that leaves as one packet once it holds the size threshold or its age limit passed since
// the last batch.
//
// How a producer uses it:
//   Accumulator.SetLimits(2400, 300);
//   Accumulator.OnFlush = [this] { FlushTicks(); };  // its send routine
//   Accumulator.Write(&record, sizeof record);        // every record
//   // in FlushTicks, at each flush point and when OnFlush calls it:
//   if (Accumulator.ReadyToSend()) { send Stream from position 0; Stream.Clear(); }
//   // on stop: ReadyToSend(true) sends whatever waits.
//
// No record waits for an unrelated later event: while a batch waits and OnFlush is set, a
// single-shot timer on the loop is armed for the moment the batch turns due (its age limit
// after the last batch) and then calls OnFlush, so the last records before a quiet spell
// leave within the age limit. A batch sent at a flush point disarms it; nothing is sent twice.
#pragma once

#include <cstddef>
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

    // Appends to the batch; the first bytes of a batch arm the timer.
    void Write(const void* data, size_t n);

    // True (and a new age period starts) when the stream holds data and reached the
    // threshold or the age limit, or holds any data when forced. The caller then sends the
    // bytes and empties the stream.
    bool ReadyToSend(bool force = false);

    // The batch; sent and emptied by the owner.
    TMemoryStream Stream;
    Timer& FlushTimer() { return *FTimer; }

    int32_t Spare = 0;
    int32_t FlushCount = 0;
    int32_t SizeThreshold = 1024;
    int32_t AgeLimitMs = 0;
    // Time of the last batch (creation at first).
    TDateTime LastFlush;
    // The owner's send routine, called by the timer once a waiting batch is due; empty: no
    // timer, the batch leaves at the owner's flush points only.
    std::function<void()> OnFlush;

private:
    void ArmTimer();
    void TimerTimer();

    std::unique_ptr<Timer> FTimer;
    // The age is measured on the steady clock, so a change of the wall clock neither holds
    // a batch back nor sends one early.
    int64_t FLastFlushMs;
};
