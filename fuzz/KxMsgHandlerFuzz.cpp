// Random deliveries into the client-side message handler, as a link to another server
// brings them: chunks, the process timer between them, now and then the link dropping. It
// must stay inside its queue, always return, and hand on only well-framed packets whose
// bodies unpacked.
#include <fuzzer/FuzzedDataProvider.h>

#include "connections/KxMsgHandler.h"
#include "fuzz/KxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    TFormMsgHandler handler;
    handler.CheckBoxShow = handler.CheckBoxShowIn = in.ConsumeBool();
    auto& timer = dynamic_cast<ManualTimer&>(handler.TimerProcess());

    int64_t delivered = 0;
    handler.OnMessage = [&](int32_t source, const std::string& name, char flag, int32_t bodySize, int32_t,
                            TMemoryStream& body) {
        ++delivered;
        Check(source == 9001);
        Check(name.size() <= 255);
        Check(bodySize >= 0 && static_cast<size_t>(bodySize) == body.Size() && body.Position() == 0);
        // Packed bodies arrive unpacked, within their area; raw ones within the link's limit.
        Check(flag != kFlagLzo);
        Check(bodySize <= (kMaxMsgBody + 1) * TProcessorPacket::kUnpackFactor);
    };
    int64_t subscribed = 0;
    handler.AddSubscriber("bcast.", [&](int32_t, const std::string& name, char, int32_t, int32_t, TMemoryStream& body) {
        ++subscribed;
        Check(name.size() >= 6 && body.Position() == 0);
    });

    int64_t fed = 0;
    while (in.remaining_bytes() > 0) {
        const uint8_t action = in.ConsumeIntegral<uint8_t>();
        if (action == 0) {
            handler.EndOfStream();
            Check(handler.Cutter().Buffer().DataLength() == 0 && !handler.Cutter().InPacket);
            continue;
        }
        const size_t n = in.ConsumeIntegralInRange<size_t>(1, 4096);
        const std::vector<uint8_t> chunk = in.ConsumeBytes<uint8_t>(n);
        handler.DataIn("TCP", 9001, 0, chunk.data(), static_cast<int32_t>(chunk.size()));
        fed += static_cast<int64_t>(chunk.size());
        if (action & 1)
            timer.Fire();
        // After a cut what stays queued is one unfinished body or less than one header.
        const int32_t queued = handler.Cutter().Buffer().DataLength();
        if (action & 1)
            Check(handler.Cutter().InPacket ? queued < handler.Cutter().State.BytesAwaited : queued < 255 + 8);
    }
    timer.Fire();
    Check(handler.Cutter().TotalBytes == static_cast<int32_t>(fed));
    Check(delivered + handler.Cutter().DroppedCount <= handler.Cutter().PacketsAccepted);
    Check(subscribed <= delivered);
    return 0;
}
