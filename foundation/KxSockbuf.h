// TBuffer: the growable first-in first-out byte queue that decoders, connections and
// packet parsers append to and cut whole units from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TBuffer {
public:
    using TErrorEvent = std::function<void(const std::string& source, const std::string& message)>;

    static constexpr int32_t kDefaultCapacity = 1514;

    explicit TBuffer(int32_t capacity = kDefaultCapacity);
    ~TBuffer();
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    // Resizes the array; below 1 means the default.
    void SetCapacity(int32_t n);

    // Each returns the count it stored, took, copied or discarded; a count below 1 does nothing.
    int32_t Write(const void* data, int32_t n);
    int32_t Read(void* destination, int32_t n);
    int32_t PeekCopy(void* destination, int32_t n) const;
    int32_t Remove(int32_t n);

    // The first unread byte, valid until the next write or compaction; nullptr when empty.
    const uint8_t* PeekPointer(int32_t& count) const;
    int32_t DataLength() const { return WriteIndex > ReadIndex ? WriteIndex - ReadIndex : 0; }

    // Moves the unread bytes to the front of the array.
    void Compact();
    // Compacts once a third of the array and of the written part have been read, as Read
    // does: an owner that removes what a socket took reclaims the front at an amortized cost.
    void Reclaim();
    // Forgets every queued byte without shrinking the array.
    void Clear() { ReadIndex = WriteIndex = 0; }

    int32_t Capacity() const { return FCapacity; }

    // Visible so owners can apply their own compaction rules.
    int32_t WriteIndex = 0;
    int32_t ReadIndex = 0;
    TErrorEvent OnError;

private:
    bool Grow(int64_t wanted);
    // Consumes count bytes, resetting both indices when the queue runs empty.
    void Consume(int32_t count);

    uint8_t* FData = nullptr;
    int32_t FCapacity = 0;
};
