// Deliveries into the MCX and MCX-SX decoders, each wired to its Tick2 producer: any bytes,
// and real compressed blocks (zlib and raw deflate) of any messages. Every call returns,
// nothing is read outside the queue or a block's area, the counters add up (a byte is
// rejected at most once), nothing waits for the next delivery, the producer keeps whole
// records, and the next good block is decoded into a quote.
//
// Input: byte 0 picks the decoder (bit 0) and the switches (the bits above), then
// operations: 0 n16 bytes = a delivery of those bytes; 1 k (flag n16 bytes){k} = a delivery
// of k blocks (1 to 4), each the bytes compressed, as a raw deflate stream when the flag is
// odd; 2 b = switch byte b.
#include <memory>
#include <string>
#include <vector>

#include "feeds/KxFeedChain.h"
#include "feeds/mcx/KxParserMCX.h"
#include "feeds/producers/KxTick2Producers.h"
#include "fuzz/KxFuzzCheck.h"
#include "fuzz/KxFuzzInput.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxMCXPacketBuilder.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr int32_t kGoodToken = 7;

// One member's decoder and producer, its quotes counted on their way to the producer.
struct TMember {
    TMember(std::unique_ptr<TParserMCX> parser, std::unique_ptr<TTick2Producer> producer)
        : Parser(std::move(parser)), Producer(std::move(producer))
    {
        Producer->Start();
        PlantProducer(*Parser, *Producer);
        Producer->OnTick2Packet = [](uint8_t, char, const std::string&, TMemoryStream& s, int32_t, uint8_t&) {
            Check(s.Size() % sizeof(TTick2) == 0);
        };
        auto inner = Parser->OnMBPRecord;
        Parser->OnMBPRecord = [this, inner](const TShortQuoteRecord& q) {
            ++Quotes;
            LastToken = q.Token;
            inner(q);
        };
    }
    std::unique_ptr<TParserMCX> Parser;
    std::unique_ptr<TTick2Producer> Producer;
    int64_t Quotes = 0;
    int32_t LastToken = 0;
};

struct TFuzzWorld {
    TFuzzWorld()
    {
        for (const char* segment : {"MCX", "MCX1", "MCF"})
            WriteVolumeMaster(segment, {SimMasterRecord(5000, kGoodToken, "GOOD", "FUTCOM", 2, 0, 100)});
        Members.push_back(std::make_unique<TMember>(std::make_unique<TFormParserMCXExchFeed>(),
                                                    std::make_unique<TFormMCXExchFeed2Tick2>()));
        Members.push_back(
            std::make_unique<TMember>(std::make_unique<TFormParserMCXSX>(), std::make_unique<TFormMCXSX2Tick2>()));
    }
    static TFuzzWorld& World()
    {
        static TFuzzWorld world;
        return world;
    }

    // Made first, gone last.
    TTestVolume Volume;
    std::vector<std::unique_ptr<TMember>> Members;
};

void SetSwitches(TMember& m, uint8_t bits)
{
    m.Parser->CheckBoxParseMBP = !(bits & 1);
    m.Parser->CheckBoxShow = bits & 2;
    m.Producer->CheckBoxTotalBS = bits & 4;
    m.Producer->CheckBoxSendTrades = bits & 8;
    m.Producer->CheckBoxSendBidOffer = !(bits & 16);
    m.Producer->CheckBoxSendTrade = !(bits & 32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzWorld& w = TFuzzWorld::World();
    TFuzzInput in{data, size};
    const uint8_t head = in.Byte();
    TMember& member = *w.Members[head & 1];
    TParserMCX& parser = *member.Parser;
    SetSwitches(member, static_cast<uint8_t>(head >> 1));
    const TFeedStats before = parser.Stats;
    int64_t fed = 0, deliveries = 0;
    while (!in.Empty()) {
        TBytes delivery;
        switch (in.Byte() % 3) {
        case 0:
            delivery = in.Bytes();
            break;
        case 1: {
            const int blocks = 1 + in.Byte() % 4;
            for (int b = 0; b < blocks; ++b) {
                const bool raw = in.Byte() & 1;
                const TBytes block = MCXBlock(in.Bytes(), raw);
                delivery.insert(delivery.end(), block.begin(), block.end());
            }
            break;
        }
        default:
            SetSwitches(member, in.Byte());
            continue;
        }
        parser.ProcessData("UDP", 1, 45000.5, delivery.data(), static_cast<int32_t>(delivery.size()));
        fed += static_cast<int64_t>(delivery.size());
        ++deliveries;
        Check(parser.Queued() == 0);
    }
    CheckFeedCounters(before, parser.Stats, fed, deliveries, true);
    Check(member.Producer->Accumulator.Stream.Size() % sizeof(TTick2) == 0);

    // The next good block is decoded.
    SetSwitches(member, 0);
    TSimMCXQuote q;
    q.Token = kGoodToken;
    q.Volume = 5;
    const TBytes good = MCXBlock(MCXQuoteMessage(q));
    const int64_t quotes = member.Quotes;
    parser.ProcessData("UDP", 1, 45000.5, good.data(), static_cast<int32_t>(good.size()));
    Check(member.Quotes == quotes + 1 && member.LastToken == kGoodToken);

    // What an input leaves in the memos would look like a leak to the leak checker.
    parser.MemoLogs.Clear1Click();
    member.Producer->FrameMemo.Clear1Click();
    return 0;
}
