#include "foundation/KxSockbuf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Integer quotient rounded to the nearest, halves to even, as the growth and compaction
// thresholds are defined.
int64_t RoundHalfEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

} // namespace

TBuffer::TBuffer(int32_t capacity)
{
    SetCapacity(capacity);
}

TBuffer::~TBuffer()
{
    std::free(FData);
}

void TBuffer::SetCapacity(int32_t n)
{
    if (n < 1)
        n = kDefaultCapacity;
    if (n == FCapacity)
        return;
    auto* p = static_cast<uint8_t*>(std::realloc(FData, static_cast<size_t>(n)));
    if (!p) {
        if (OnError)
            OnError("SockBuf", "Out of memory");
        return;
    }
    FData = p;
    FCapacity = n;
    WriteIndex = std::min(WriteIndex, n - 1);
    ReadIndex = std::min(ReadIndex, WriteIndex);
}

bool TBuffer::Grow(int64_t wanted)
{
    if (wanted > std::numeric_limits<int32_t>::max()) {
        if (OnError)
            OnError("SockBuf", "Buffer size limit reached");
        return false;
    }
    SetCapacity(static_cast<int32_t>(wanted));
    return FCapacity >= wanted;
}

int32_t TBuffer::Write(const void* data, int32_t n)
{
    if (n < 1)
        return 0;
    int64_t free = static_cast<int64_t>(FCapacity) - WriteIndex;
    if (n >= free) {
        const int64_t wanted = std::max<int64_t>(RoundHalfEven(FCapacity * 1.5),
                                                 static_cast<int64_t>(WriteIndex) + n + 1);
        if (!Grow(wanted))
            return 0;
    }
    free = static_cast<int64_t>(FCapacity) - WriteIndex;
    if (free <= 0)
        return 0;
    if (n >= free)
        n = static_cast<int32_t>(free - 1);
    std::memcpy(FData + WriteIndex, data, static_cast<size_t>(n));
    WriteIndex += n;
    return n;
}

void TBuffer::Consume(int32_t count)
{
    ReadIndex += count;
    if (ReadIndex == WriteIndex)
        ReadIndex = WriteIndex = 0;
}

int32_t TBuffer::Read(void* destination, int32_t n)
{
    const int32_t count = PeekCopy(destination, n);
    if (count == 0)
        return 0;
    Consume(count);
    Reclaim();
    return count;
}

int32_t TBuffer::PeekCopy(void* destination, int32_t n) const
{
    const int32_t available = DataLength();
    if (n < 1 || available <= 0)
        return 0;
    const int32_t count = std::min(n, available);
    std::memcpy(destination, FData + ReadIndex, static_cast<size_t>(count));
    return count;
}

int32_t TBuffer::Remove(int32_t n)
{
    const int32_t available = DataLength();
    if (n < 1 || available <= 0)
        return 0;
    const int32_t count = std::min(n, available);
    Consume(count);
    return count;
}

const uint8_t* TBuffer::PeekPointer(int32_t& count) const
{
    count = DataLength();
    return count > 0 ? FData + ReadIndex : nullptr;
}

void TBuffer::Reclaim()
{
    if (ReadIndex >= RoundHalfEven(FCapacity / 3.0) && ReadIndex >= RoundHalfEven(WriteIndex / 3.0))
        Compact();
}

void TBuffer::Compact()
{
    const int32_t unread = DataLength();
    if (WriteIndex <= 0 || unread <= 0 || ReadIndex == 0)
        return;
    std::memmove(FData, FData + ReadIndex, static_cast<size_t>(unread));
    WriteIndex = unread;
    ReadIndex = 0;
}
