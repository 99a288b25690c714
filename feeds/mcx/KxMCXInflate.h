// TBlockInflater: the block decompressor of the MCX feeds, a small interface of our own over
// zlib's inflate. A block is one complete compressed unit, a zlib stream or a raw deflate
// stream (told apart by the zlib header); it is inflated into the caller's area and never
// past it. One stream state is kept and reset for every block, so a block allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct z_stream_s;

class TBlockInflater {
public:
    // Codes of our own beside zlib's (negative) ones.
    static constexpr int32_t kAreaFull = 101;   // the block inflates to more than the area holds
    static constexpr int32_t kIncomplete = 102; // the block ends before its stream does
    static constexpr int32_t kNoStream = 103;   // zlib could not set up its state

    TBlockInflater();
    ~TBlockInflater();
    TBlockInflater(const TBlockInflater&) = delete;
    TBlockInflater& operator=(const TBlockInflater&) = delete;

    // Inflates the n bytes at source into destination (capacity bytes). Returns 0 with the
    // bytes written in written, or a failure code (written 0) that ErrorText explains.
    int32_t Decompress(const uint8_t* source, int32_t n, uint8_t* destination, int32_t capacity, int32_t& written);
    // A text for a failure code; zlib's own detail of the last failure when it gave one.
    std::string ErrorText(int32_t code) const;

private:
    int32_t Inflate(int windowBits, const uint8_t* source, int32_t n, uint8_t* destination, int32_t capacity,
                    int32_t& written);

    std::unique_ptr<z_stream_s> FStream;
    bool FReady = false;
    std::string FDetail;
};
