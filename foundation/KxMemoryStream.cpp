#include "foundation/KxMemoryStream.h"

#include <cstring>

void TMemoryStream::Reserve(size_t n)
{
    if (n <= FCapacity)
        return;
    size_t grown = FCapacity + FCapacity / 2;
    if (grown < n)
        grown = n;
    auto data = std::make_unique_for_overwrite<uint8_t[]>(grown);
    if (FSize)
        std::memcpy(data.get(), FData.get(), FSize);
    FData = std::move(data);
    FCapacity = grown;
}

void TMemoryStream::SetSize(size_t n)
{
    Reserve(n);
    FSize = n;
    if (FPosition > n)
        FPosition = n;
}

void TMemoryStream::Write(const void* data, size_t n)
{
    if (n == 0)
        return;
    const size_t end = FPosition + n;
    Reserve(end);
    std::memcpy(FData.get() + FPosition, data, n);
    FPosition = end;
    if (end > FSize)
        FSize = end;
}

size_t TMemoryStream::Read(void* destination, size_t n)
{
    const size_t available = FSize - FPosition;
    if (n > available)
        n = available;
    if (n) {
        std::memcpy(destination, FData.get() + FPosition, n);
        FPosition += n;
    }
    return n;
}

void TMemoryStream::Assign(const void* data, size_t n)
{
    Clear();
    Write(data, n);
    FPosition = 0;
}
