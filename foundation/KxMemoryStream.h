// TMemoryStream: a growable byte array with a position, as packet bodies and send
// accumulators use it. Clearing keeps the array, so a reused stream stops allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class TMemoryStream {
public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    size_t Size() const { return FSize; }
    size_t Position() const { return FPosition; }
    void SetPosition(size_t p) { FPosition = p > FSize ? FSize : p; }

    uint8_t* Memory() { return FData.get(); }
    const uint8_t* Memory() const { return FData.get(); }
    std::string_view View() const
    {
        return {reinterpret_cast<const char*>(FData.get()), FSize};
    }

    // Sets the size; new bytes are left as they were. The position stays unless beyond.
    void SetSize(size_t n);
    // Room for n bytes without further allocation.
    void Reserve(size_t n);
    // Size and position 0; the array stays.
    void Clear() { FSize = FPosition = 0; }

    // Writes at the position, growing the stream as needed, and moves the position on.
    void Write(const void* data, size_t n);
    // Reads from the position; returns the count read.
    size_t Read(void* destination, size_t n);
    // Replaces the content with a copy of the bytes, position 0.
    void Assign(const void* data, size_t n);

private:
    std::unique_ptr<uint8_t[]> FData;
    size_t FSize = 0;
    size_t FCapacity = 0;
    size_t FPosition = 0;
};
