// Deliveries of any bytes into the four NSE-family decoders (cash, F&O, currency, NCDEX),
// each wired to its Tick2 producer: every call returns, nothing is read outside the queue, a
// block or a body, the counters add up, the queue never carries more than the remainder rule
// allows, and the next good packet is decoded into a quote.
//
// Input: byte 0 picks the decoder (low 2 bits) and the switches (the bits above), then
// operations: 0 n16 bytes = a delivery of those bytes; 1 k (flag n16 bytes){k} = a packet of
// k blocks, each a message compressed with LZO1Z when its flag is odd; 2 b = switch byte b.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "feeds/KxFeedChain.h"
#include "feeds/nse/KxParserNCX.h"
#include "feeds/nse/KxParserNSECM.h"
#include "feeds/nse/KxParserNSECurFut.h"
#include "feeds/nse/KxParserNSEFOMay07.h"
#include "feeds/producers/KxTick2Producers.h"
#include "foundation/KxUtilsDir.h"
#include "fuzz/KxFuzzCheck.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEPacketBuilder.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr int32_t kGoodToken = 7;

// One member's decoder and producer, its quotes counted on their way to the producer.
struct TMember {
    template <typename P, typename Q>
    static TMember Make(std::unique_ptr<Q> producer)
    {
        TMember m;
        auto parser = std::make_unique<P>();
        m.Producer = std::move(producer);
        m.Producer->Start();
        PlantProducer(*parser, *m.Producer);
        m.Producer->OnTick2Packet = [](uint8_t, char, const std::string&, TMemoryStream& s, int32_t, uint8_t&) {
            Check(s.Size() % sizeof(TTick2) == 0);
        };
        auto inner = parser->OnMBPRecord;
        parser->OnMBPRecord = [count = m.Quotes.get(), inner](const auto& quote, const auto&... orders) {
            ++count->first;
            count->second = quote.Token;
            inner(quote, orders...);
        };
        m.Parser = std::move(parser);
        return m;
    }
    std::unique_ptr<TParserNSEBase> Parser;
    std::unique_ptr<TTick2Producer> Producer;
    // Quotes raised and the last token.
    std::unique_ptr<std::pair<int64_t, int32_t>> Quotes = std::make_unique<std::pair<int64_t, int32_t>>();
};

struct TFuzzWorld {
    TFuzzWorld()
    {
        for (const char* segment : {"NSE", "NFO", "NOP", "NCF", "NCO", "NCX"})
            WriteVolumeMaster(segment, {SimMasterRecord(5000, kGoodToken, "GOOD", "EQ")});
        Members.push_back(TMember::Make<TFormParserNSECM>(std::make_unique<TFormNseCM2Tick2>()));
        Members.push_back(TMember::Make<TFormParserNSEFO>(std::make_unique<TFormNseFO2Tick2>()));
        Members.push_back(TMember::Make<TFormParserNSECurFut>(std::make_unique<TFormNseCF2Tick2>()));
        Members.push_back(TMember::Make<TFormParserNCX>(std::make_unique<TFormNCX2Tick2>()));
        for (TMember& m : Members) {
            m.Parser->FrameNewsDump.CheckBoxSave = false;
            m.Parser->FrameErrorDump.CheckBoxSave = false;
        }
    }
    static TFuzzWorld& World()
    {
        static TFuzzWorld world;
        return world;
    }

    // First member: made first, gone last.
    TTestVolume Volume;
    std::vector<TMember> Members;
};

struct TReader {
    const uint8_t* P;
    size_t N;
    bool Empty() const { return N == 0; }
    uint8_t Byte()
    {
        if (N == 0)
            return 0;
        --N;
        return *P++;
    }
    TBytes Bytes()
    {
        size_t n = Byte();
        n = n << 8 | Byte();
        n = std::min(n, N);
        TBytes b(P, P + n);
        P += n;
        N -= n;
        return b;
    }
};

// Counters wrap past 2^31 over a long run; their growth is read modulo 2^32.
uint32_t Grew(int32_t now, int32_t before)
{
    return static_cast<uint32_t>(now) - static_cast<uint32_t>(before);
}

void SetSwitches(TParserNSEBase& p, uint8_t bits)
{
    p.CheckBoxClearPkt = !(bits & 1);
    p.CheckBoxParseRR = bits & 2;
    p.CheckBoxParseTicker = !(bits & 4);
    p.CheckBoxParseMBP = !(bits & 8);
    p.FiveBidOffers = bits & 16;
    p.CheckBoxShow = bits & 32;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzWorld& w = TFuzzWorld::World();
    TReader in{data, size};
    const uint8_t head = in.Byte();
    TMember& member = w.Members[head & 3];
    TParserNSEBase& parser = *member.Parser;
    const TNSEFamilyPolicy& policy = parser.Policy;
    SetSwitches(parser, static_cast<uint8_t>(head >> 2));
    if (auto* cash = dynamic_cast<TFormParserNSECM*>(&parser))
        cash->Latch = head & 0x80;
    member.Producer->FiveBidOffers = head & 0x40;
    member.Producer->CheckBoxTotalBS = head & 0x20;

    // A remainder left by the last input would join this one's first delivery.
    const uint8_t zeros[8] = {};
    parser.ProcessData("fuzz", 1, 45000.5, zeros, sizeof zeros);
    Check(parser.Queued() == 0);
    const TFeedStats before = parser.Stats;

    int64_t fed = 0, deliveries = 0;
    bool alwaysChecked = parser.CheckBoxClearPkt;
    while (!in.Empty()) {
        TBytes delivery;
        switch (in.Byte() % 3) {
        case 0:
            delivery = in.Bytes();
            break;
        case 1: {
            std::vector<TNSEBlock> blocks(1 + in.Byte() % 4);
            for (TNSEBlock& b : blocks) {
                b.Compressed = in.Byte() & 1;
                b.Message = in.Bytes();
            }
            delivery = NSEPacket(blocks);
            break;
        }
        default:
            SetSwitches(parser, in.Byte());
            alwaysChecked &= parser.CheckBoxClearPkt;
            continue;
        }
        // A datagram leaves nothing behind; a stream at most a remainder of its rule.
        const bool datagram = in.Byte() & 1;
        parser.ProcessData(datagram ? "UDP" : "TCP", 1, 45000.5, delivery.data(),
                           static_cast<int32_t>(delivery.size()));
        fed += static_cast<int64_t>(delivery.size());
        ++deliveries;
        Check(policy.LoopWhileQueued && !datagram ? parser.Queued() < 8 : parser.Queued() == 0);
    }
    Check(Grew(parser.Stats.BytesRecd, before.BytesRecd) == static_cast<uint32_t>(fed));
    Check(Grew(parser.Stats.PacketNo, before.PacketNo) == static_cast<uint32_t>(deliveries));
    // With "Clear Remaining Packet ?" checked a byte is rejected at most once.
    if (alwaysChecked && policy.Leftover == TLeftoverRule::Realign512)
        Check(Grew(parser.Stats.RejectBytes, before.RejectBytes) <= static_cast<uint32_t>(fed));
    // Whatever the producer kept leaves in whole records.
    Check(member.Producer->Accumulator.Stream.Size() % sizeof(TTick2) == 0);

    // The next good packet is still decoded, once a delivery has cleared any remainder.
    parser.ProcessData("fuzz", 1, 45000.5, zeros, sizeof zeros);
    SetSwitches(parser, 0);
    if (auto* cash = dynamic_cast<TFormParserNSECM*>(&parser))
        cash->Latch = true;
    TSimQuote q;
    q.Token = kGoodToken;
    const TMBPLayout& layout = &policy == &kNSEFOPolicy || &policy == &kNSECurFutPolicy ? kFOMBPLayout : kCashMBPLayout;
    const TBytes good =
        NSEPacket(policy, {{NSEMessage(policy, NSEMarketType(policy), 7208, 100, NSEMBPBody({q}, layout)), false}});
    const int64_t quotes = member.Quotes->first;
    parser.ProcessData("fuzz", 1, 45000.5, good.data(), static_cast<int32_t>(good.size()));
    Check(member.Quotes->first == quotes + 1 && member.Quotes->second == kGoodToken);

    // What an input leaves in the memos would look like a leak to the leak checker, which then
    // scans the whole heap after every input.
    parser.MemoLogs.Clear1Click();
    member.Producer->FrameMemo.Clear1Click();
    return 0;
}
