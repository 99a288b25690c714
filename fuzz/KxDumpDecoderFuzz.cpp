// Random deliveries into the dump chunk decoder: every byte fed is either delivered in a
// chunk, framing a chunk, skipped, or still queued; nothing is lost or read twice.
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

#include "foundation/KxUtilsDump.h"
#include "fuzz/KxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    TDumpDecoder decoder(in.ConsumeIntegralInRange<int32_t>(0, 8192));

    int64_t accounted = 0;
    decoder.OnChunk = [&](const std::string&, int32_t, TDateTime time, const uint8_t* chunk,
                          int32_t length) {
        Check(length >= 1 && length <= kMaxDumpChunkData);
        Check(time > 0);
        // Touch every byte so the sanitizer sees a read past the queue.
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < length; ++i)
            sum = sum + chunk[i];
        accounted += kDumpChunkHeaderSize + length;
    };

    int64_t fed = 0;
    while (in.remaining_bytes() > 0) {
        const size_t n = in.ConsumeIntegralInRange<size_t>(1, 4096);
        const std::vector<uint8_t> piece = in.ConsumeBytes<uint8_t>(n);
        const int32_t queued = decoder.Feed(piece.data(), static_cast<int32_t>(piece.size()));
        fed += static_cast<int64_t>(piece.size());
        Check(queued == decoder.Queue.DataLength());
        Check(queued < kDumpChunkHeaderSize + kMaxDumpChunkData);
        Check(accounted + decoder.SkippedBytes + queued == fed);
    }
    Check(decoder.TotalBytes == fed);
    return 0;
}
