// The MCX index from 09:50 to 10:00, a value every 400 ms, through the decoder, the Tick2
// producer, the tick store and the Tick2 builder as the program joins them, with the
// synthetic high and low trades on: each second's value and each built trade keeps a row of
// its own in the trade table, and a row rebuilt from them is the live one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "feeds/KxFeedChain.h"
#include "feeds/mcx/KxParserMCX.h"
#include "feeds/producers/KxTick2Producers.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "tests/store/KxStoreChain.h"
#include "tools/KxMCXPacketBuilder.h"
#include "tools/KxMCXScenario.h"

namespace {

constexpr int32_t kToken = 1001;
constexpr int32_t kScrip = 500001;

// Hundredths: a wave inside 99.54 to 100.46, with the day's high (100.60, at 09:57:03) and
// low (99.40, at 09:52:10) each followed by another value in their second, which takes that
// second's trade number: only the built high and low trades keep them.
int32_t IndexValue(int i, int32_t second, bool first)
{
    const int32_t value = 10000 + static_cast<int32_t>(std::lround(40 * std::sin(i / 37.0))) + (i * 7 % 13) - 6;
    if (second == 9 * 3600 + 57 * 60 + 3)
        return first ? 10060 : 10045;
    if (second == 9 * 3600 + 52 * 60 + 10)
        return first ? 9940 : 9951;
    return value;
}

class MCXIndexChain : public testing::Test {
protected:
    MCXIndexChain()
    {
        TSimConfig config;
        config.Feed = TSimFeed::MCX;
        config.Tokens = 1;
        config.UnlistedTokens = 0;
        config.Rounds = 0;
        config.FirstToken = kToken;
        config.FirstScripNo = kScrip;
        config.Day = EncodeDate(2024, 3, 15);
        const std::string masters = GetDataRootFolder() + "\\masters\\";
        CheckOrMakeFullPath(masters);
        EXPECT_TRUE(TMCXScenario(config).WriteMasters(VolumePath(masters)));
        Producer.Start();
        EXPECT_TRUE(Producer.StartProblems.empty());
        PlantProducer(Parser, Producer);
        Producer.OnTick2Packet = [this](uint8_t, char, const std::string& name, TMemoryStream& stream, int32_t,
                                        uint8_t&) {
            int32_t count = 0;
            Chain.KeyData->ProcessTicks(name, stream, count, TTickOrigin::Outside);
        };
        Chain.Builder->MakeHighLowRecords = true;
        Chain.Builder->OnGetQtyFactor = [this](char, int32_t scrip) { return Producer.GetQtyFactor(scrip); };
    }

    // The seconds from 09:50:00 to 10:00:00, a quote every 400 ms: each second's quotes in
    // one block, which the producer sends on as one batch.
    void Play()
    {
        const TDateTime day = EncodeDate(2024, 3, 15);
        int i = 0; // the quote's number: 400 i ms past 09:50:00
        for (int32_t k = 0; k <= 600; ++k) {
            const int32_t second = 9 * 3600 + 50 * 60 + k;
            TBytes messages;
            for (; 400 * i < 1000 * (k + 1) && 400 * i <= 600'000; ++i) {
                const int32_t ms = 400 * i - 1000 * k;
                TSimMCXQuote q;
                q.Token = kToken;
                q.Instrument = 'I';
                q.LastPrice = IndexValue(i, second, ms < 400);
                q.LastTradeTime = MCXTradeTime(day + second / 86400.0);
                High = std::max(High, q.LastPrice);
                Low = std::min(Low, q.LastPrice);
                q.Open = Open;
                q.High = High;
                q.Low = Low;
                q.Close = 9900;
                const TBytes m = MCXQuoteMessage(q);
                messages.insert(messages.end(), m.begin(), m.end());
                // Three a second from the day's 00:00:00, 6 in its first second.
                LastOfSecond[static_cast<uint32_t>(3 * (second + 2))] = q.LastPrice;
            }
            const TBytes block = MCXBlock(messages);
            Parser.ProcessData("", 0, day + (second + 0.9) / 86400.0, block.data(), static_cast<int32_t>(block.size()));
            Producer.FlushTicks(true);
        }
    }

    TOHLCRowRecord Row()
    {
        bool found = false;
        TOHLCRowRecord row;
        Chain.Builder->OHLCTable.GetRow('M', kScrip, found, row);
        EXPECT_TRUE(found);
        return row;
    }
    std::vector<TTradeHistoryRecord> History()
    {
        TMemoryStream s;
        const int32_t n = Chain.Builder->TradeTable.ReadTradeHistory('M', kScrip, 0, s, false);
        std::vector<TTradeHistoryRecord> out(static_cast<size_t>(std::max(n, 0)));
        if (n > 0)
            std::memcpy(out.data(), s.Memory(), out.size() * sizeof(TTradeHistoryRecord));
        return out;
    }

    TStoreChain Chain;
    TFormParserMCXExchFeed Parser;
    TFormMCXExchFeed2Tick2 Producer;
    const int32_t Open = 9980;
    // The exchange's day range, from the open on.
    int32_t High = Open, Low = Open;
    // The value each second's trade number ends with: the last one of the second.
    std::map<uint32_t, int32_t> LastOfSecond;
};

} // namespace

TEST_F(MCXIndexChain, EverySecondAndEveryBuiltTradeKeepsItsRow)
{
    Play();
    ASSERT_EQ(LastOfSecond.size(), 601u);

    // The built trades, the last of each number as the table corrects them.
    std::map<uint32_t, TTick2> built;
    for (const TTick2& t : TicksOf(std::string(Chain.Builder->PendingTicks.View())))
        if (t.ScripNo == kScrip)
            built[Tick2Get<uint32_t>(t, T2::TTotalQty)] = t;
    ASSERT_EQ(built.count(1), 1u) << "the open trade";
    EXPECT_EQ(static_cast<char>(built[1].Flag), 'O');

    const auto history = History();
    ASSERT_EQ(history.size(), LastOfSecond.size() + built.size()) << "each keeps a row";
    uint32_t before = 0;
    std::map<char, std::pair<float, float>> range; // by flag: lowest and highest price
    for (const TTradeHistoryRecord& r : history) {
        // Copies: the record is packed.
        const uint32_t qty = r.TotalQty;
        const float rate = r.Rate;
        const char flag = r.BuySell;
        EXPECT_GT(qty, before) << "no two rows share a number";
        EXPECT_LT(qty, 1u << 31);
        before = qty;
        if (const auto value = LastOfSecond.find(qty); value != LastOfSecond.end()) {
            EXPECT_EQ(rate, static_cast<float>(value->second / 100.0)) << qty;
        } else {
            ASSERT_EQ(built.count(qty), 1u) << qty << " is neither a second's nor a built trade";
            const TTick2& t = built[qty];
            EXPECT_EQ(flag, static_cast<char>(t.Flag));
            EXPECT_EQ(rate, Tick2Single(t, T2::TPrice));
        }
        auto& [lowest, highest] = range.try_emplace(flag, rate, rate).first->second;
        lowest = std::min(lowest, rate);
        highest = std::max(highest, rate);
    }
    // The day's high and low are in the history only as built trades.
    EXPECT_EQ(range['H'].second, 100.60f);
    EXPECT_EQ(range['L'].first, 99.40f);
    EXPECT_LT(range['T'].second, 100.60f);
    EXPECT_GT(range['T'].first, 99.40f);

    const TOHLCRowRecord live = Row();
    EXPECT_EQ(+live.OpenRate, 998'000);
    EXPECT_EQ(+live.HighRate, 1'006'000);
    EXPECT_EQ(+live.LowRate, 994'000);
    EXPECT_EQ(+live.TotalQty, LastOfSecond.rbegin()->first);

    // A deletion rebuilds the row from the trades: an earlier high, overtaken later, goes,
    // and the row stays as it was.
    const auto overtaken = std::find_if(built.begin(), built.end(), [](const auto& b) {
        return b.second.Flag == 'H' && Tick2Single(b.second, T2::TPrice) < 100.5f;
    });
    ASSERT_NE(overtaken, built.end());
    Chain.Builder->DeleteTrade(overtaken->second);
    TOHLCRowRecord rebuilt = Row();
    // The live average weighed each second's first value, and the table keeps its last.
    EXPECT_NEAR(static_cast<double>(rebuilt.AvgRate), static_cast<double>(live.AvgRate), 1000.0);
    rebuilt.AvgRate = live.AvgRate;
    EXPECT_EQ(std::memcmp(&rebuilt, &live, sizeof live), 0)
        << "high " << rebuilt.HighRate << " / " << live.HighRate << ", low " << rebuilt.LowRate << " / "
        << live.LowRate << ", trades " << rebuilt.Trades << " / " << live.Trades << ", average " << rebuilt.AvgRate
        << " / " << live.AvgRate;
    EXPECT_EQ(History().size(), history.size() - 1);
}
