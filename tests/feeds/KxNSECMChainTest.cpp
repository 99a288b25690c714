// End to end: a simulated session written as a raw dump and replayed through the cash
// decoder and its Tick2 producer gives exactly the batches the session implies.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "feeds/producers/KxTick2Producers.h"
#include "feeds/nse/KxParserNSECM.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsDump.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimMasters.h"

namespace {

// An expected record and whether the producer asks to send after it.
struct TExpected {
    TTick2 Record;
    bool Flush;
};

TTick2 Record(int32_t scripNo, int32_t time, char kind)
{
    TTick2 r;
    InitTick2(r, 'N');
    r.ScripNo = scripNo;
    r.Time = time;
    r.Kind = kind;
    return r;
}

float Hundredths(int32_t v) { return static_cast<float>(v / 100.0); }

// What the session's quote must become: close, trade, totals, range, one depth level.
void ExpectQuote(const TSimQuote& q, int32_t logTime, int32_t scripNo, std::vector<TExpected>& out)
{
    const int32_t recordTime = DateTimeToEpochSeconds(ExchangeSecondsToDateTime(logTime));
    const int32_t tradeTime = DateTimeToEpochSeconds(ExchangeSecondsToDateTime(q.LastTradeTime));
    TTick2 c = Record(scripNo, recordTime, 'C');
    Tick2Set<float>(c, T2::CPrevClose, Hundredths(q.Close));
    out.push_back({c, false});
    const float last = Hundredths(q.LastPrice);
    TTick2 t = Record(scripNo, tradeTime, 'T');
    Tick2Set<float>(t, T2::TPrice, last);
    Tick2Set<int32_t>(t, T2::TLastQty, q.LastQty);
    Tick2Set<int32_t>(t, T2::TTotalQty, q.Volume);
    t.Flag = 'T';
    out.push_back({t, false});
    TTick2 x = Record(scripNo, tradeTime, 'X');
    Tick2Set<int64_t>(x, T2::XTradedValue, int64_t{q.AvgPrice} * q.Volume * 100);
    out.push_back({x, false});
    TTick2 d = Record(scripNo, tradeTime, 'D');
    Tick2Set<float>(d, T2::DOpen, Hundredths(q.Open));
    Tick2Set<float>(d, T2::DHigh, std::max(Hundredths(q.High), last));
    Tick2Set<float>(d, T2::DLow, Hundredths(q.Low) < last ? Hundredths(q.Low) : last);
    out.push_back({d, false});
    if (q.Bids[0].Qty <= 65000 && q.Offers[0].Qty <= 65000) {
        TTick2 l = Record(scripNo, recordTime, '1');
        Tick2Set<float>(l, T2::LBidPrice, Hundredths(q.Bids[0].Price));
        Tick2Set<float>(l, T2::LOfferPrice, Hundredths(q.Offers[0].Price));
        Tick2Set<uint16_t>(l, T2::LBidQty, static_cast<uint16_t>(q.Bids[0].Qty));
        Tick2Set<uint16_t>(l, T2::LOfferQty, static_cast<uint16_t>(q.Offers[0].Qty));
        out.push_back({l, true});
        return;
    }
    for (const auto& [side, level] : {std::pair{'B', q.Bids[0]}, std::pair{'O', q.Offers[0]}}) {
        TTick2 r = Record(scripNo, recordTime, 'Q');
        Tick2Set<char>(r, T2::QSide, side);
        Tick2Set<uint8_t>(r, T2::QLevel, 1);
        Tick2Set<float>(r, T2::QPrice, Hundredths(level.Price));
        Tick2Set<int32_t>(r, T2::QQty, level.Qty);
        Tick2Set<int16_t>(r, T2::QOrders, level.Orders);
        out.push_back({r, side == 'O'});
    }
}

void ExpectIndex(const TSimIndex& x, int32_t scripNo, TDateTime received, std::vector<TExpected>& out)
{
    const int32_t time = DateTimeToEpochSeconds(received);
    const float current = Hundredths(x.Current);
    TTick2 c = Record(scripNo, time, 'C');
    Tick2Set<float>(c, T2::CPrevClose, Hundredths(x.Close));
    out.push_back({c, false});
    TTick2 t = Record(scripNo, time, 'T');
    Tick2Set<float>(t, T2::TPrice, current);
    t.Flag = 'T';
    out.push_back({t, true});
    TTick2 d = Record(scripNo, time, 'D');
    Tick2Set<float>(d, T2::DOpen, Hundredths(x.Open));
    Tick2Set<float>(d, T2::DHigh, std::max(Hundredths(x.High), current));
    Tick2Set<float>(d, T2::DLow, x.Low > 0 && Hundredths(x.Low) < current ? Hundredths(x.Low) : current);
    out.push_back({d, false});
}

// The records in batches: with the clock standing still a batch leaves at the first flush
// point that finds 2,400 bytes gathered; the tail leaves at the end.
std::vector<std::vector<TTick2>> ExpectedBatches(const TNSEScenario& s, const TFormParserNSECM& parser)
{
    std::vector<TExpected> out;
    for (const TNSEScenarioPacket& p : s.Packets())
        for (const size_t i : p.Messages) {
            const TNSEScenarioMessage& m = s.Messages()[i];
            for (const TSimQuote& q : m.Quotes)
                if (const int32_t scrip = s.ScripOf(q.Token))
                    ExpectQuote(q, m.LogTime, scrip, out);
            for (const TSimIndex& x : m.Indexes)
                if (const int32_t scrip = parser.IndexScripNo(x.Name))
                    ExpectIndex(x, scrip, p.ReceiveTime, out);
        }
    std::vector<std::vector<TTick2>> batches(1);
    for (const TExpected& e : out) {
        batches.back().push_back(e.Record);
        if (e.Flush && batches.back().size() >= 100)
            batches.emplace_back();
    }
    if (batches.back().empty())
        batches.pop_back();
    return batches;
}

} // namespace

TEST(NSECMChain, DumpReplayGivesTheBatchesOfTheSession)
{
    TTestVolume volume;
    const TDateTime day = EncodeDate(2026, 1, 5);
    FixedClock clock(day + EncodeTime(9, 15, 0, 0), 5'000'000);
    SetCurrentClock(&clock);

    TNSEScenarioConfig config;
    config.Day = day;
    config.Tokens = 9;
    config.Rounds = 12;
    const TNSEScenario scenario(config);
    ASSERT_TRUE(WriteVolumeMaster("NSE", scenario.MasterRecords()));
    const std::string dump = volume.Folder() / "session.dat";
    ASSERT_TRUE(WriteNSEDump(dump, scenario.Packets()));

    TFormParserNSECM parser;
    TFormNseCM2Tick2 producer;
    producer.Start();
    parser.OnMBPRecord = [&](const TQuoteRecord& q) { producer.HandleMBPRecord(q); };
    parser.OnIndexRecord = [&](const TIndexRecord& r, std::string_view name) { producer.HandleIndexRecord(r, name); };
    parser.OnPacketEvent = [&](const std::string& e, const std::string& t) { producer.HandlePacketEvent(e, t); };
    std::vector<std::string> names;
    std::vector<std::vector<TTick2>> batches;
    producer.OnTick2Packet = [&](uint8_t, char, const std::string& name, TMemoryStream& stream, int32_t, uint8_t&) {
        names.push_back(name);
        const auto* p = reinterpret_cast<const TTick2*>(stream.Memory());
        batches.emplace_back(p, p + stream.Size() / sizeof(TTick2));
    };

    TDumpDecoder replay;
    int chunks = 0;
    replay.OnChunk = [&](const std::string&, int32_t id, TDateTime time, const uint8_t* data, int32_t n) {
        ++chunks;
        parser.ProcessData("file.nse", id, time, data, n);
    };
    const std::string bytes = volume.Folder().Read("session.dat");
    EXPECT_EQ(replay.Feed(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    EXPECT_EQ(chunks, static_cast<int>(scenario.Packets().size()));

    // The tail leaves at the first end of a delivery 300 ms on.
    clock.Advance(300);
    producer.HandlePacketEvent("NSE", "datapacket.over.");
    SetCurrentClock(nullptr);

    const auto expected = ExpectedBatches(scenario, parser);
    ASSERT_EQ(batches.size(), expected.size());
    ASSERT_GT(expected.size(), 3u);
    for (size_t b = 0; b < expected.size(); ++b) {
        EXPECT_EQ(names[b], "scast.ticks.nse." + std::to_string(10001 + b));
        ASSERT_EQ(batches[b].size(), expected[b].size()) << names[b];
        for (size_t i = 0; i < expected[b].size(); ++i)
            ASSERT_EQ(std::memcmp(&batches[b][i], &expected[b][i], sizeof(TTick2)), 0)
                << names[b] << " " << i << ": " << Tick2ToText(batches[b][i]) << " != " << Tick2ToText(expected[b][i]);
    }

    // Nothing was rejected on the way; the unlisted token and index were reported.
    EXPECT_EQ(parser.Stats.RejectBytes, 0);
    EXPECT_EQ(parser.Stats.MsgNo, static_cast<int32_t>(scenario.Messages().size()));
    bool tokenReported = false, indexReported = false;
    for (const std::string& line : producer.FrameMemo.Lines()) {
        tokenReported |= line.find("token 1009 is missing") != std::string::npos;
        indexReported |= line.find(std::string("index ") + TNSEScenario::kUnlistedIndex) != std::string::npos;
    }
    EXPECT_TRUE(tokenReported);
    EXPECT_TRUE(indexReported);
}
