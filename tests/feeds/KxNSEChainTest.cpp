// End to end, per feed of the NSE family: a simulated session written as a raw dump and
// replayed through the feed's decoder and Tick2 producer gives exactly the batches the
// session implies, the last of them sent by the producer's own timer after the replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "feeds/KxFeedChain.h"
#include "feeds/nse/KxNSECMStructuresConversions.h"
#include "feeds/nse/KxParserNSECM.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsDump.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimChain.h"

namespace {

// How each feed's records are expected to come out, written down apart from the producers.
struct TFeedRules {
    TSimFeed Feed;
    char Letter;
    const char* PacketName;
    bool TradeLastQty;       // the trade carries the last quantity
    bool TradeAtTradeTime;   // trades, values and ranges carry the quote's last trade time
    int64_t ValueFactor;     // traded value = average x volume x this
    bool OIOnlyPositive;
    bool TickerDayRange;     // the ticker's open interest comes with the day's high and low
    double SpreadUnit;       // spread prices / this
    bool EndOfDelivery;      // the decoder marks each delivery's end, a flush point
};

const TFeedRules kRules[] = {
    {TSimFeed::Cash, 'N', "scast.ticks.nse.", true, true, 100, false, false, 0, true},
    {TSimFeed::FO, 'F', "scast.ticks.nfo.", false, true, 100, true, true, 100, false},
    {TSimFeed::CurFut, 'U', "scast.ticks.nfo.", false, false, 1, false, false, 10'000'000, false},
    {TSimFeed::NCX, 'X', "scast.ticks.nfo.", false, false, 100, false, false, 0, false},
};

// An expected record, or a flush point with none.
struct TExpected {
    TTick2 Record;
    bool Flush;
    bool HasRecord = true;
};

class TExpectation {
public:
    TExpectation(const TFeedRules& rules, const TNSEScenario& s) : R(rules), S(s) {}

    TTick2 Record(int32_t scripNo, int32_t time, char kind) const
    {
        TTick2 r;
        InitTick2(r, R.Letter);
        r.ScripNo = scripNo;
        r.Time = time;
        r.Kind = kind;
        return r;
    }
    static int32_t At(int32_t logTime) { return DateTimeToEpochSeconds(ExchangeSecondsToDateTime(logTime)); }
    float Price(int32_t v) const { return static_cast<float>(v / (100.0 * S.Feed().PriceUnit)); }
    void Put(const TTick2& r, bool flush) { Out.push_back({r, flush}); }
    void Range(int32_t scrip, int32_t time, float open, float high, float low, float last)
    {
        TTick2 d = Record(scrip, time, 'D');
        Tick2Set<float>(d, T2::DOpen, open);
        Tick2Set<float>(d, T2::DHigh, high < last ? last : high);
        Tick2Set<float>(d, T2::DLow, low > 0 && low < last ? low : last);
        Put(d, false);
    }
    void Compact(int32_t scrip, int32_t time, float bid, float offer, int32_t bidQty, int32_t offerQty)
    {
        TTick2 l = Record(scrip, time, '1');
        Tick2Set<float>(l, T2::LBidPrice, bid);
        Tick2Set<float>(l, T2::LOfferPrice, offer);
        Tick2Set<uint16_t>(l, T2::LBidQty, static_cast<uint16_t>(bidQty));
        Tick2Set<uint16_t>(l, T2::LOfferQty, static_cast<uint16_t>(offerQty));
        Put(l, true);
    }

    void Quote(const TSimQuote& q, int32_t logTime)
    {
        const int32_t scrip = S.ScripOf(q.Token);
        if (!scrip)
            return;
        const int32_t recordTime = At(logTime);
        const int32_t tradeTime = R.TradeAtTradeTime ? At(q.LastTradeTime) : recordTime;
        TTick2 c = Record(scrip, recordTime, 'C');
        Tick2Set<float>(c, T2::CPrevClose, Price(q.Close));
        Put(c, false);
        const float last = Price(q.LastPrice);
        TTick2 t = Record(scrip, tradeTime, 'T');
        Tick2Set<float>(t, T2::TPrice, last);
        Tick2Set<int32_t>(t, T2::TLastQty, R.TradeLastQty ? q.LastQty : 0);
        Tick2Set<int32_t>(t, T2::TTotalQty, q.Volume);
        t.Flag = 'T';
        Put(t, false);
        TTick2 x = Record(scrip, tradeTime, 'X');
        Tick2Set<int64_t>(x, T2::XTradedValue, int64_t{q.AvgPrice} * q.Volume * R.ValueFactor);
        Put(x, false);
        Range(scrip, tradeTime, Price(q.Open), Price(q.High), Price(q.Low), last);
        const TSimQuote::TLevel& bid = q.Bids[0];
        const TSimQuote::TLevel& offer = q.Offers[0];
        if (bid.Qty <= 65000 && offer.Qty <= 65000) {
            Compact(scrip, recordTime, Price(bid.Price), Price(offer.Price), bid.Qty, offer.Qty);
            return;
        }
        for (const auto& [side, level] : {std::pair{'B', bid}, std::pair{'O', offer}}) {
            TTick2 r = Record(scrip, recordTime, 'Q');
            Tick2Set<char>(r, T2::QSide, side);
            Tick2Set<uint8_t>(r, T2::QLevel, 1);
            Tick2Set<float>(r, T2::QPrice, Price(level.Price));
            Tick2Set<int32_t>(r, T2::QQty, level.Qty);
            Tick2Set<int16_t>(r, T2::QOrders, level.Orders);
            Put(r, side == 'O');
        }
    }
    void Index(const TSimIndex& x, int32_t scrip, TDateTime received)
    {
        const int32_t time = DateTimeToEpochSeconds(received);
        const float current = static_cast<float>(x.Current / 100.0);
        const auto v = [](int32_t n) { return static_cast<float>(n / 100.0); };
        TTick2 c = Record(scrip, time, 'C');
        Tick2Set<float>(c, T2::CPrevClose, v(x.Close));
        Put(c, false);
        TTick2 t = Record(scrip, time, 'T');
        Tick2Set<float>(t, T2::TPrice, current);
        t.Flag = 'T';
        Put(t, true);
        Range(scrip, time, v(x.Open), v(x.High), v(x.Low), current);
    }
    void OpenInterest(int32_t token, int32_t oi, int32_t logTime, int32_t high = 0, int32_t low = 0)
    {
        const int32_t scrip = S.ScripOf(token);
        if (!scrip || (R.OIOnlyPositive && oi <= 0))
            return;
        TTick2 r = Record(scrip, At(logTime), 'I');
        Tick2Set<int32_t>(r, T2::IOI, oi);
        Tick2Set<int32_t>(r, T2::IOIHigh, high);
        Tick2Set<int32_t>(r, T2::IOILow, low);
        Put(r, true);
    }
    void Spread(const TSimSpread& s)
    {
        const int32_t scrip = S.SpreadScripOf(s.Token1, s.Token2);
        ASSERT_GT(scrip, 0);
        const int32_t time = At(s.LastUpdateTime);
        const auto price = [this](int32_t v) { return static_cast<float>(v / R.SpreadUnit); };
        if (s.TradedVolume > 0) {
            TTick2 t = Record(scrip, time, 'T');
            Tick2Set<float>(t, T2::TPrice, price(s.LastPrice));
            Tick2Set<int32_t>(t, T2::TTotalQty, s.TradedVolume);
            t.Flag = 'T';
            Put(t, false);
            Range(scrip, time, price(s.Open), price(s.High), price(s.Low), price(s.LastPrice));
        }
        Compact(scrip, time, price(s.Buy.Price), price(s.Sell.Price), s.Buy.Qty, s.Sell.Qty);
    }

    // The records in batches: with the clock standing still a batch leaves at the first flush
    // point that finds 2,400 bytes gathered; the tail leaves on the producer's timer.
    std::vector<std::vector<TTick2>> Batches(const TFormParserNSECM* cash)
    {
        for (const TNSEScenarioPacket& p : S.Packets()) {
            for (const size_t i : p.Messages) {
                const TNSEScenarioMessage& m = S.Messages()[i];
                for (const TSimQuote& q : m.Quotes)
                    Quote(q, m.LogTime);
                for (const TSimIndex& x : m.Indexes)
                    if (const int32_t scrip = cash->IndexScripNo(x.Name))
                        Index(x, scrip, p.ReceiveTime);
                for (const TSimOI& oi : m.OpenInterest)
                    OpenInterest(oi.Token, oi.OpenInterest, m.LogTime);
                for (const TSimTicker& t : m.Tickers)
                    OpenInterest(t.Token, t.OpenInterest, m.LogTime, R.TickerDayRange ? t.DayHighOI : 0,
                                 R.TickerDayRange ? t.DayLowOI : 0);
                if (m.TransCode == 7211)
                    Spread(m.Spread);
            }
            if (R.EndOfDelivery)
                Out.push_back({TTick2{}, true, false});
        }
        std::vector<std::vector<TTick2>> batches(1);
        for (const TExpected& e : Out) {
            if (e.HasRecord)
                batches.back().push_back(e.Record);
            if (e.Flush && batches.back().size() >= 100)
                batches.emplace_back();
        }
        if (batches.back().empty())
            batches.pop_back();
        return batches;
    }

private:
    const TFeedRules& R;
    const TNSEScenario& S;
    std::vector<TExpected> Out;
};

class NSEChain : public ::testing::TestWithParam<TFeedRules> {};

} // namespace

TEST_P(NSEChain, DumpReplayGivesTheBatchesOfTheSession)
{
    const TFeedRules& rules = GetParam();
    TTestVolume volume;
    const TDateTime day = EncodeDate(2026, 1, 5);
    FixedClock clock(day + EncodeTime(9, 15, 0, 0), 5'000'000);
    SetCurrentClock(&clock);

    TNSEScenarioConfig config;
    config.Feed = rules.Feed;
    config.Day = day;
    config.Tokens = 9;
    config.Rounds = 12;
    const TNSEScenario scenario(config);
    const std::string masters = GetDataRootFolder() + "\\masters\\";
    CheckOrMakeFullPath(masters);
    ASSERT_TRUE(WriteScenarioMasters(scenario, VolumePath(masters)));
    const std::string dump = volume.Folder() / "session.dat";
    ASSERT_TRUE(WriteNSEDump(dump, scenario.Packets()));

    const std::unique_ptr<TParserNSEBase> parser = MakeFeedParser(rules.Feed);
    const std::unique_ptr<TTick2Producer> producer = MakeFeedProducer(rules.Feed);
    producer->Start();
    EXPECT_TRUE(producer->StartProblems.empty()) << producer->StartProblems.front();
    PlantProducer(*parser, *producer);
    std::vector<std::string> names;
    std::vector<std::vector<TTick2>> batches;
    producer->OnTick2Packet = [&](uint8_t, char, const std::string& name, TMemoryStream& stream, int32_t, uint8_t&) {
        names.push_back(name);
        const auto* p = reinterpret_cast<const TTick2*>(stream.Memory());
        batches.emplace_back(p, p + stream.Size() / sizeof(TTick2));
    };

    TDumpDecoder replay;
    int chunks = 0;
    replay.OnChunk = [&](const std::string&, int32_t id, TDateTime time, const uint8_t* data, int32_t n) {
        ++chunks;
        parser->ProcessData(scenario.Feed().DumpTopic, id, time, data, n);
    };
    const std::string bytes = volume.Folder().Read("session.dat");
    EXPECT_EQ(replay.Feed(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    EXPECT_EQ(chunks, static_cast<int>(scenario.Packets().size()));

    // Nothing more arrives: the tail leaves on the producer's own timer once it is old enough.
    const size_t beforeTail = batches.size();
    const bool tail = producer->Accumulator.Stream.Size() > 0;
    clock.Advance(TTick2Producer::kBatchAgeMs);
    static_cast<ManualTimer&>(producer->Accumulator.FlushTimer()).Fire();
    EXPECT_EQ(batches.size(), beforeTail + (tail ? 1 : 0));
    EXPECT_EQ(producer->Accumulator.Stream.Size(), 0u) << "nothing is left behind";
    SetCurrentClock(nullptr);

    const auto* cash = dynamic_cast<const TFormParserNSECM*>(parser.get());
    const auto expected = TExpectation(rules, scenario).Batches(cash);
    ASSERT_EQ(batches.size(), expected.size());
    ASSERT_GT(expected.size(), 3u);
    for (size_t b = 0; b < expected.size(); ++b) {
        EXPECT_EQ(names[b], rules.PacketName + std::to_string(10001 + b));
        ASSERT_EQ(batches[b].size(), expected[b].size()) << names[b];
        for (size_t i = 0; i < expected[b].size(); ++i)
            ASSERT_EQ(std::memcmp(&batches[b][i], &expected[b][i], sizeof(TTick2)), 0)
                << names[b] << " " << i << ": " << Tick2ToText(batches[b][i]) << " != " << Tick2ToText(expected[b][i]);
    }

    // Nothing was rejected on the way; the unlisted token was reported.
    EXPECT_EQ(parser->Stats.RejectBytes, 0);
    EXPECT_EQ(parser->Stats.MsgNo, static_cast<int32_t>(scenario.Messages().size()));
    bool tokenReported = false, indexReported = false;
    for (const std::string& line : producer->FrameMemo.Lines()) {
        tokenReported |= line.find("token 1009 is missing") != std::string::npos;
        indexReported |= line.find(std::string("index ") + TNSEScenario::kUnlistedIndex) != std::string::npos;
    }
    EXPECT_TRUE(tokenReported);
    EXPECT_EQ(indexReported, rules.Feed == TSimFeed::Cash);
}

INSTANTIATE_TEST_SUITE_P(Feeds, NSEChain, ::testing::ValuesIn(kRules), [](const auto& info) {
    return std::string(SimFeedInfo(info.param.Feed).Name);
});
