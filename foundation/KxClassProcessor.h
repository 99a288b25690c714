// TProcessor: a byte queue with the counters that every stream cutter shows.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/KxCounter.h"
#include "foundation/KxSockbuf.h"

class TProcessor {
public:
    static constexpr int32_t kQueueCapacity = 5120;
    // Skipping compacts once the write index passes this, so resynchronising on garbage
    // does not creep along the array.
    static constexpr int32_t kSkipCompactAbove = 1024;

    TProcessor() = default;
    virtual ~TProcessor() = default;
    TProcessor(const TProcessor&) = delete;
    TProcessor& operator=(const TProcessor&) = delete;

    // Creates the queue when there is none, then resets.
    void Init();
    // Empties the queue and zeroes the counters and the in-packet flag.
    virtual void Reset();

    void Append(const void* data, int32_t n);
    int32_t Take(void* destination, int32_t n) { return FBuffer->Read(destination, n); }
    void Skip(int32_t n);

    TBuffer& Buffer() { return *FBuffer; }
    const TBuffer& Buffer() const { return *FBuffer; }

    // Byte counts wrap (AddWrapping).
    int32_t TotalBytes = 0;
    int32_t Appends = 0;
    int32_t BytesSkipped = 0;
    int32_t PacketsAccepted = 0;
    bool InPacket = false;
    int32_t Spare = 0;

protected:
    std::unique_ptr<TBuffer> FBuffer;
};
