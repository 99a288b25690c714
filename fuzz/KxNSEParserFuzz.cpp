// Deliveries of any bytes into the NSE-family decoders (the cash decoder with its Tick2
// producer, and the framing of the F&O, currency and NCDEX members): every call returns,
// nothing is read outside the queue, a block or a body, the counters add up, the queue
// never carries more than the remainder rule allows, and the next good packet is decoded.
//
// Input: byte 0 picks the decoder (low 2 bits) and the switches (the bits above), then
// operations: 0 n16 bytes = a delivery of those bytes; 1 k (flag n16 bytes){k} = a packet of
// k blocks, each a message compressed with LZO1Z when its flag is odd; 2 b = switch byte b.
#include <memory>
#include <string>
#include <vector>

#include "feeds/KxNSECM2Tick2.h"
#include "feeds/KxParserNSECM.h"
#include "foundation/KxUtilsDir.h"
#include "fuzz/KxFuzzCheck.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEPacketBuilder.h"
#include "tools/KxSimMasters.h"

namespace {

constexpr int32_t kGoodToken = 7;

// A member whose dispatch only reads every byte it is given.
class TFramingOnly : public TParserNSEBase {
public:
    using TParserNSEBase::TParserNSEBase;
    int64_t Dispatched = 0;
    int16_t LastCode = 0;
    unsigned Sum = 0;

protected:
    void DispatchMessage(const TNSEMessageHeader& h, const uint8_t* body, int32_t n, TDateTime) override
    {
        Check(n >= 0);
        for (int32_t i = 0; i < n; ++i)
            Sum += body[i];
        ++Dispatched;
        LastCode = h.TransCode;
    }
};

struct TFuzzWorld {
    TFuzzWorld()
    {
        WriteVolumeMaster("NSE", {SimMasterRecord(5000, kGoodToken, "GOOD", "EQ")});

        Cash = std::make_unique<TFormParserNSECM>();
        Producer = std::make_unique<TFormNseCM2Tick2>();
        Producer->Start();
        Cash->OnMBPRecord = [this](const TQuoteRecord& q) {
            ++Quotes;
            LastToken = q.Token;
            Producer->HandleMBPRecord(q);
        };
        Cash->OnIndexRecord = [this](const TIndexRecord& r, std::string_view name) { Producer->HandleIndexRecord(r, name); };
        Cash->OnPacketEvent = [this](const std::string& e, const std::string& t) { Producer->HandlePacketEvent(e, t); };
        Producer->OnTick2Packet = [](uint8_t, char, const std::string&, TMemoryStream& s, int32_t, uint8_t&) {
            Check(s.Size() % sizeof(TTick2) == 0);
        };
        for (const TNSEFamilyPolicy* p : {&kNSEFOPolicy, &kNSECurFutPolicy, &kNCXPolicy})
            Others.push_back(std::make_unique<TFramingOnly>(*p, p->Name, p->Name));
        for (TParserNSEBase* p : Parsers()) {
            p->FrameNewsDump.CheckBoxSave = false;
            p->FrameErrorDump.CheckBoxSave = false;
        }
    }

    std::vector<TParserNSEBase*> Parsers() const
    {
        return {Cash.get(), Others[0].get(), Others[1].get(), Others[2].get()};
    }
    static TFuzzWorld& World()
    {
        static TFuzzWorld world;
        return world;
    }

    // First member: made first, gone last.
    TTestVolume Volume;
    std::unique_ptr<TFormParserNSECM> Cash;
    std::unique_ptr<TFormNseCM2Tick2> Producer;
    std::vector<std::unique_ptr<TFramingOnly>> Others;
    int64_t Quotes = 0;
    int32_t LastToken = 0;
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
    TParserNSEBase& parser = *w.Parsers()[head & 3];
    const TNSEFamilyPolicy& policy = parser.Policy;
    SetSwitches(parser, static_cast<uint8_t>(head >> 2));
    w.Cash->Latch = head & 0x80;
    w.Producer->FiveBidOffers = head & 0x40;
    w.Producer->CheckBoxTotalBS = head & 0x20;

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

    // The next good packet is still decoded, once a delivery has cleared any remainder.
    parser.ProcessData("fuzz", 1, 45000.5, zeros, sizeof zeros);
    SetSwitches(parser, 0);
    w.Cash->Latch = true;
    TSimQuote q;
    q.Token = kGoodToken;
    const uint8_t marketType = policy.CompressedMarketType > 0 ? static_cast<uint8_t>(policy.CompressedMarketType) : 1;
    TBytes good = NSEPacket({{NSEMessage(policy, marketType, 7208, 100, NSEMBPBody({q})), false}});
    if (policy.FirstByteIsOne)
        good[0] = 1;
    const int64_t quotes = w.Quotes;
    const int64_t dispatched = &parser == w.Cash.get() ? 0 : static_cast<TFramingOnly&>(parser).Dispatched;
    parser.ProcessData("fuzz", 1, 45000.5, good.data(), static_cast<int32_t>(good.size()));
    if (&parser == w.Cash.get()) {
        Check(w.Quotes == quotes + 1 && w.LastToken == kGoodToken);
    } else {
        const auto& other = static_cast<TFramingOnly&>(parser);
        Check(other.Dispatched == dispatched + 1 && other.LastCode == 7208);
    }
    return 0;
}
