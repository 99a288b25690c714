// End to end, per feed of the BSE and MCX families: a simulated session written as a raw
// dump and replayed through the feed's decoder and Tick2 producer gives exactly the batches
// the session implies, the last of them sent by the producer's own timer after the replay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "feeds/KxFeedChain.h"
#include "feeds/bse/KxParserBSE.h"
#include "feeds/nse/KxNSECMStructuresConversions.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsDump.h"
#include "tests/feeds/KxChainReplay.h"
#include "tools/KxBSEScenario.h"
#include "tools/KxMCXScenario.h"
#include "tools/KxSimChain.h"

namespace {

// The records a session implies, with their flush points, written down apart from the
// producers.
class TExpectation {
public:
    TExpectation(char letter) : Letter(letter) {}

    TTick2 Record(char letter, int32_t scrip, int32_t time, char kind) const
    {
        TTick2 r;
        InitTick2(r, letter);
        r.ScripNo = scrip;
        r.Time = time;
        r.Kind = kind;
        return r;
    }
    void Put(const TTick2& r, bool flush) { Out.push_back({r, flush}); }
    void Close(int32_t scrip, int32_t time, float close, char letter = 0)
    {
        TTick2 c = Record(letter ? letter : Letter, scrip, time, 'C');
        Tick2Set<float>(c, T2::CPrevClose, close);
        Put(c, false);
    }
    void Trade(int32_t scrip, int32_t time, float price, int32_t total, bool flush, char letter = 0)
    {
        TTick2 t = Record(letter ? letter : Letter, scrip, time, 'T');
        Tick2Set<float>(t, T2::TPrice, price);
        Tick2Set<int32_t>(t, T2::TTotalQty, total);
        t.Flag = 'T';
        Put(t, flush);
    }
    void Range(int32_t scrip, int32_t time, float open, float high, float low, float last, char letter = 0)
    {
        TTick2 d = Record(letter ? letter : Letter, scrip, time, 'D');
        Tick2Set<float>(d, T2::DOpen, open);
        Tick2Set<float>(d, T2::DHigh, high < last ? last : high);
        Tick2Set<float>(d, T2::DLow, low > 0 && low < last ? low : last);
        Put(d, false);
    }
    // Level 1 of the book: compact when both quantities fit, else a pair.
    void Depth(int32_t scrip, int32_t time, float bid, int32_t bidQty, float offer, int32_t offerQty, int16_t orders,
               bool flushAfterOffer, char letter = 0)
    {
        letter = letter ? letter : Letter;
        if (bidQty <= 65000 && offerQty <= 65000) {
            TTick2 l = Record(letter, scrip, time, '1');
            Tick2Set<float>(l, T2::LBidPrice, bid);
            Tick2Set<float>(l, T2::LOfferPrice, offer);
            Tick2Set<uint16_t>(l, T2::LBidQty, static_cast<uint16_t>(bidQty));
            Tick2Set<uint16_t>(l, T2::LOfferQty, static_cast<uint16_t>(offerQty));
            Put(l, true);
            return;
        }
        for (const auto& [side, price, qty] : {std::tuple{'B', bid, bidQty}, std::tuple{'O', offer, offerQty}}) {
            TTick2 q = Record(letter, scrip, time, 'Q');
            Tick2Set<char>(q, T2::QSide, side);
            Tick2Set<uint8_t>(q, T2::QLevel, 1);
            Tick2Set<float>(q, T2::QPrice, price);
            Tick2Set<int32_t>(q, T2::QQty, qty);
            Tick2Set<int16_t>(q, T2::QOrders, orders);
            Put(q, side == 'O' && flushAfterOffer);
        }
    }

    // The records in batches: with the clock standing still a batch leaves at the first flush
    // point that finds 2,400 bytes gathered; the tail leaves on the producer's timer.
    std::vector<std::vector<TTick2>> Batches() const
    {
        std::vector<std::vector<TTick2>> batches(1);
        for (const auto& [record, flush] : Out) {
            batches.back().push_back(record);
            if (flush && batches.back().size() >= 100)
                batches.emplace_back();
        }
        if (batches.back().empty())
            batches.pop_back();
        return batches;
    }

    char Letter;
    std::vector<std::pair<TTick2, bool>> Out;
};

float Hundredths(int32_t v) { return static_cast<float>(v / 100.0); }

std::vector<std::vector<TTick2>> ExpectedBSE(const TBSEScenario& s, const TFormParserBSE& parser)
{
    TExpectation e('B');
    int32_t sensex = 0;
    for (const TSimPacket& p : s.Packets()) {
        const int32_t time = DateTimeToEpochSeconds(p.ReceiveTime);
        for (const size_t i : p.Messages) {
            const TBSEScenarioMessage& m = s.Messages()[i];
            for (const TSimBSEPicture& q : m.Pictures) {
                const int32_t scrip = s.ScripOf(q.Code);
                if (!scrip)
                    continue;
                e.Close(scrip, time, Hundredths(q.Close));
                const float last = Hundredths(q.LastPrice);
                e.Trade(scrip, time, last, q.Volume, false);
                e.Range(scrip, time, Hundredths(q.Open), Hundredths(q.High), Hundredths(q.Low), last);
                const TSimBSEPicture::TLevel& l = q.Levels[0];
                e.Depth(scrip, time, Hundredths(l.BidPrice), l.BidQty, Hundredths(l.OfferPrice), l.OfferQty, 0, true);
            }
            for (const TSimBSETouchline& t : m.Touchlines) {
                const int32_t scrip = s.ScripOf(t.Code);
                if (!scrip)
                    continue;
                if (t.Volume != 0)
                    e.Trade(scrip, time, Hundredths(t.LastPrice), static_cast<int32_t>(t.Volume), true);
                if (t.BidQty <= 65000 && t.OfferQty <= 65000)
                    e.Depth(scrip, time, Hundredths(t.BidPrice), t.BidQty, Hundredths(t.OfferPrice), t.OfferQty, 0,
                            true);
            }
            if ((m.Type == 1907 || m.Type == 1911) && m.Value != sensex) {
                if (sensex != 0)
                    e.Trade(TFormParserBSE::kSensexScripNo, time, Hundredths(m.Value), 3 * (time % 86400 + 2), true,
                            'R');
                sensex = m.Value;
            }
            for (const TSimBSEIndex& x : m.Indexes) {
                const int32_t scrip = parser.IndexScripNo(x.Code);
                if (!scrip)
                    continue;
                e.Close(scrip, time, Hundredths(x.Close), 'N');
                e.Trade(scrip, time, Hundredths(x.Current), 0, true, 'N');
                e.Range(scrip, time, Hundredths(x.Open), Hundredths(x.High), Hundredths(x.Low), Hundredths(x.Current),
                        'N');
            }
        }
    }
    return e.Batches();
}

std::vector<std::vector<TTick2>> ExpectedMCX(const TMCXScenario& s)
{
    const bool mcx = s.Config().Feed == TSimFeed::MCX;
    TExpectation e(mcx ? 'M' : 'C');
    const double divisor = mcx ? 100 : 10'000;
    const auto price = [divisor](int32_t v) { return static_cast<float>(v / divisor); };
    for (const TSimPacket& p : s.Packets())
        for (const size_t b : p.Messages)
            for (const TSimMCXQuote& q : s.Blocks()[b].Quotes) {
                const int32_t scrip = s.ScripOf(q.Token);
                const TDateTime when = q.LastTradeTime ? 25569.0 + q.LastTradeTime / 86400.0 : p.ReceiveTime;
                const int32_t time = DateTimeToEpochSeconds(when);
                if (!scrip)
                    continue;
                const int32_t f = s.QtyFactorOf(q.Token);
                int32_t volume = q.Volume;
                if (q.Instrument == 'I')
                    volume = 3 * (time % 86400 + 2);
                const float last = price(q.LastPrice);
                if (!mcx)
                    e.Close(scrip, time, price(q.Close));
                const bool traded = volume != 0 && (mcx || last > 0);
                if (traded)
                    e.Trade(scrip, time, last, volume * f, false);
                if (traded && !mcx) {
                    TTick2 x = e.Record('C', scrip, time, 'X');
                    Tick2Set<int32_t>(x, T2::XCompanion, q.Companion);
                    Tick2Set<int64_t>(x, T2::XTradedValue, std::llround(q.TradedValue * 100));
                    e.Put(x, false);
                }
                if (traded)
                    e.Range(scrip, time, price(q.Open), price(q.High), price(q.Low), last);
                e.Depth(scrip, time, price(q.Buy[0].Price), q.Buy[0].Qty * f, price(q.Sell[0].Price), q.Sell[0].Qty * f,
                        mcx ? 0 : 1, !mcx);
                if (!mcx || q.OpenInterest * f > 0) {
                    TTick2 oi = e.Record(e.Letter, scrip, time, 'I');
                    Tick2Set<int32_t>(oi, T2::IOI, q.OpenInterest * f);
                    e.Put(oi, true);
                }
            }
    return e.Batches();
}

struct TChainCase {
    TSimFeed Feed;
    const char* PacketName;
    int32_t FirstPacketNo;
};

class BSEMCXChain : public ::testing::TestWithParam<TChainCase> {};

} // namespace

TEST_P(BSEMCXChain, DumpReplayGivesTheBatchesOfTheSession)
{
    const TChainCase& c = GetParam();
    const TChainReplay chain(c.Feed, 7, 12);
    EXPECT_TRUE(chain.TailWaited);
    const auto expected = c.Feed == TSimFeed::BSE
                              ? ExpectedBSE(static_cast<const TBSEScenario&>(*chain.Session),
                                            static_cast<const TFormParserBSE&>(*chain.Parser))
                              : ExpectedMCX(static_cast<const TMCXScenario&>(*chain.Session));
    ASSERT_GE(expected.size(), 3u);
    chain.ExpectBatches(expected, c.PacketName, c.FirstPacketNo);

    // Every byte was decoded, none rejected; the unlisted token was reported.
    EXPECT_EQ(chain.Parser->Stats.RejectBytes, 0);
    EXPECT_EQ(chain.Parser->Stats.BytesRecd,
              static_cast<int32_t>(chain.DumpBytes.size() - chain.Session->Packets().size() * kDumpChunkHeaderSize));
    EXPECT_TRUE(chain.Reported("token 1007 is missing"));
}

INSTANTIATE_TEST_SUITE_P(Feeds, BSEMCXChain,
                         ::testing::Values(TChainCase{TSimFeed::BSE, "scast.ticks.bse.", 10001},
                                           TChainCase{TSimFeed::MCX, "scast.ticks.mcx.", 1},
                                           TChainCase{TSimFeed::MCXSX, "scast.ticks.mcf.", 10001}),
                         [](const auto& info) { return std::string(SimFeedInfo(info.param.Feed).Name); });
