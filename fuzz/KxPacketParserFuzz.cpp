// Random deliveries into the message-packet parser: it must stay inside its queue,
// always return, and deliver only well-framed packets.
#include <fuzzer/FuzzedDataProvider.h>

#include "foundation/KxClassProcessorMsg.h"
#include "fuzz/KxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    TProcessorPacket parser;
    parser.Init();
    parser.Decompress = in.ConsumeBool();
    parser.Recompress = in.ConsumeBool();

    int64_t delivered = 0;
    parser.OnPacket = [&](int32_t, const std::string& name, char flag, int32_t bodySize, int32_t,
                          TMemoryStream& payload) {
        ++delivered;
        Check(name.size() <= 255);
        Check(bodySize >= 0 && static_cast<size_t>(bodySize) == payload.Size());
        Check(payload.Position() == 0);
        // Unpacked bodies are bounded by their area, raw ones by the framing limit.
        Check(flag == kFlagLzo ? bodySize <= kMaxMsgBody : bodySize <= kMaxMsgBody * TProcessorPacket::kUnpackFactor);
        if (parser.Decompress)
            Check(flag != kFlagMarked);
    };

    int64_t fed = 0;
    while (in.remaining_bytes() > 0) {
        const size_t n = in.ConsumeIntegralInRange<size_t>(1, 4096);
        const std::vector<uint8_t> chunk = in.ConsumeBytes<uint8_t>(n);
        parser.Feed(chunk.data(), static_cast<int32_t>(chunk.size()));
        fed += static_cast<int64_t>(chunk.size());
        // Feed returns only when nothing more can be cut: what stays queued is one
        // unfinished packet body or less than one header.
        const int32_t queued = parser.Buffer().DataLength();
        Check(parser.InPacket ? queued < parser.State.BytesAwaited : queued < 255 + 8);
    }
    Check(parser.TotalBytes == fed);
    Check(delivered <= parser.PacketsAccepted);
    return 0;
}
