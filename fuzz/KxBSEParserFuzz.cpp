// Deliveries of any bytes into the BSE decoder wired to its Tick2 producer: every call
// returns, nothing is read outside the queue or a message, the counters add up (a byte is
// rejected at most once), nothing waits for the next delivery, the producer keeps whole
// records, and the next good market picture is decoded into a quote.
//
// Input: byte 0 sets the switches, then operations: 0 n16 bytes = a delivery of those
// bytes; 1 t16 n16 bytes = a delivery of a message of type 1900 + t % 9002 whose header
// covers the bytes (counts and records as they come); 2 b = switch byte b.
#include <memory>
#include <string>

#include "feeds/KxFeedChain.h"
#include "feeds/bse/KxParserBSE.h"
#include "feeds/producers/KxTick2Producers.h"
#include "fuzz/KxFuzzCheck.h"
#include "fuzz/KxFuzzInput.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxBSEPacketBuilder.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr int32_t kGoodCode = 7;

struct TFuzzWorld {
    TFuzzWorld()
    {
        for (const char* segment : {"BSE", "BFO", "BOP", "BCF", "BCO"})
            WriteVolumeMaster(segment, {SimMasterRecord(5000, kGoodCode, "GOOD", "A")});
        Producer.Start();
        PlantProducer(Parser, Producer);
        Producer.OnTick2Packet = [](uint8_t, char, const std::string&, TMemoryStream& s, int32_t, uint8_t&) {
            Check(s.Size() % sizeof(TTick2) == 0);
        };
        auto inner = Parser.OnRecord;
        Parser.OnRecord = [this, inner](const TShortQuoteRecord& q) {
            ++Quotes;
            LastToken = q.Token;
            inner(q);
        };
        for (TFrameDumpFile* f : {&Parser.FrameErrorDump, &Parser.FrameNewsDump, &Parser.FrameVarDump})
            f->CheckBoxSave = false;
    }
    static TFuzzWorld& World()
    {
        static TFuzzWorld world;
        return world;
    }

    // Made first, gone last.
    TTestVolume Volume;
    TFormParserBSE Parser;
    TFormIML2Tick2 Producer;
    int64_t Quotes = 0;
    int32_t LastToken = 0;
};

void SetSwitches(TFormParserBSE& p, TTick2Producer& producer, uint8_t bits)
{
    p.CheckBoxProcess = !(bits & 1);
    p.CheckBoxShowFlow = bits & 2;
    p.CheckBoxSetClock = bits & 4;
    p.CheckBoxShow = bits & 8;
    producer.FiveBidOffers = bits & 16;
    producer.CheckBoxTotalBS = bits & 32;
    producer.CheckBoxSendTrades = bits & 64;
    producer.CheckBoxSendBidOffer = !(bits & 128);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzWorld& w = TFuzzWorld::World();
    TFormParserBSE& parser = w.Parser;
    TFuzzInput in{data, size};
    SetSwitches(parser, w.Producer, in.Byte());
    const TFeedStats before = parser.Stats;
    int64_t fed = 0, deliveries = 0;
    while (!in.Empty()) {
        TBytes delivery;
        switch (in.Byte() % 3) {
        case 0:
            delivery = in.Bytes();
            break;
        case 1: {
            const int32_t type = 1900 + in.Word() % 9002;
            delivery = BSEMessage(type, in.Bytes());
            break;
        }
        default:
            SetSwitches(parser, w.Producer, in.Byte());
            continue;
        }
        parser.ProcessData(in.Byte() & 1 ? "UDP" : "TCP", 1, 45000.5, delivery.data(),
                           static_cast<int32_t>(delivery.size()));
        fed += static_cast<int64_t>(delivery.size());
        ++deliveries;
        Check(parser.Queued() == 0);
    }
    CheckFeedCounters(before, parser.Stats, fed, deliveries, true);
    Check(w.Producer.Accumulator.Stream.Size() % sizeof(TTick2) == 0);

    // The next good market picture is decoded.
    SetSwitches(parser, w.Producer, 0);
    TSimBSEPicture p;
    p.Code = kGoodCode;
    const TBytes good = BSEPictureMessage(1906, {p});
    const int64_t quotes = w.Quotes;
    parser.ProcessData("UDP", 1, 45000.5, good.data(), static_cast<int32_t>(good.size()));
    Check(w.Quotes == quotes + 1 && w.LastToken == kGoodCode);

    // What an input leaves in the memos would look like a leak to the leak checker.
    parser.MemoFlow.Clear();
    w.Producer.FrameMemo.Clear1Click();
    return 0;
}
