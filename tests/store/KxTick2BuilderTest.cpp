#include "store/KxTick2Builder.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <numeric>
#include <utility>

#include "foundation/KxUtilsDir.h"
#include "tests/store/KxStoreChain.h"

namespace {

class Builder : public ::testing::Test {
protected:
    TOHLCRowRecord Row(int32_t scrip)
    {
        bool found = false;
        TOHLCRowRecord row;
        Chain.Builder->OHLCTable.GetRow('N', scrip, found, row);
        EXPECT_TRUE(found) << "scrip " << scrip;
        return row;
    }
    std::vector<TTick2> Pending() { return TicksOf(std::string(Chain.Builder->PendingTicks.View())); }
    std::vector<TTradeHistoryOIRecord> Trades(int32_t scrip)
    {
        TMemoryStream s;
        const int32_t n = Chain.Builder->TradeTable.ReadTradeHistory('N', scrip, 0, s, true);
        std::vector<TTradeHistoryOIRecord> out(static_cast<size_t>(n));
        if (n > 0)
            std::memcpy(out.data(), s.Memory(), out.size() * sizeof(TTradeHistoryOIRecord));
        return out;
    }

    TStoreChain Chain;
};

} // namespace

TEST_F(Builder, DayRecordStartsARowAndMakesOpenAndHighTrades)
{
    Chain.Builder->MakeHighLowRecords = true;
    // No row yet, open 0: the open becomes the low, which is nearer to 0 than the high.
    ASSERT_EQ(Chain.Process({DayRange(7, At(9, 20, 0), 0, 105, 100)}), 1);
    TOHLCRowRecord row = Row(7);
    EXPECT_EQ(+row.OpenRate, 1'000'000);
    EXPECT_EQ(+row.HighRate, 1'050'000);
    EXPECT_EQ(+row.LowRate, 1'000'000);
    EXPECT_EQ(Tick2Single(Chain.MemRecords().back(), T2::DOpen), 100.0f) << "stored as the builder left it";

    const auto pending = Pending();
    ASSERT_EQ(pending.size(), 2u) << "no 'L': the low is not below the open";
    EXPECT_EQ(+pending[0].Flag, 'O');
    EXPECT_EQ(Tick2Single(pending[0], T2::TPrice), 100.0f);
    EXPECT_EQ(Tick2Int(pending[0], T2::TTotalQty), 1);
    EXPECT_EQ(+pending[1].Flag, 'H');
    EXPECT_EQ(Tick2Single(pending[1], T2::TPrice), 105.0f);
    EXPECT_EQ(Tick2Int(pending[1], T2::TTotalQty), 2);

    // A domestic trade flagged 'T' moves last and volume, never open, high or low.
    ASSERT_EQ(Chain.Process({Trade(7, At(9, 21, 0), 110, 50)}), 1);
    row = Row(7);
    EXPECT_EQ(+row.HighRate, 1'050'000);
    EXPECT_EQ(+row.LastRate, 1'100'000);
    EXPECT_EQ(+row.TotalQty, 50u);
}

TEST_F(Builder, DayRecordOpenIsComparedAtTheExchangesPrecision)
{
    struct Case { char exch; int64_t open; };
    const Case cases[] = {{'N', 1'010'000}, {'U', 1'010'040}};
    int32_t scrip = 20;
    for (const Case& c : cases) {
        ASSERT_EQ(Chain.Process({DayRange(scrip, At(9, 20, 0), 101.0f, 102, 100, c.exch)}), 1);
        ASSERT_EQ(Chain.Process({DayRange(scrip, At(9, 20, 5), 101.004f, 102, 100, c.exch)}), 1);
        bool found = false;
        TOHLCRowRecord row;
        Chain.Builder->OHLCTable.GetRow(c.exch, scrip, found, row);
        EXPECT_EQ(+row.OpenRate, c.open) << c.exch;
        ++scrip;
    }
}

TEST_F(Builder, LateAndOlderTrades)
{
    ASSERT_EQ(Chain.Process({Trade(30, At(10, 0, 0), 50, 100)}), 1);
    TTick2 oi = MakeTick('N', 30, 'I', At(10, 0, 1));
    Tick2Set<int32_t>(oi, T2::IOI, 7000);
    ASSERT_EQ(Chain.Process({oi, Trade(30, At(10, 0, 10), 51, 300)}), 2);
    // A late trade keeps its own time and takes the open interest of the nearest earlier one.
    ASSERT_EQ(Chain.Process({Trade(30, At(10, 0, 5), 50.5f, 200)}), 1);
    // A newer trade with an older time is stored with the row's time.
    ASSERT_EQ(Chain.Process({Trade(30, At(9, 59, 0), 52, 400)}), 1);

    const auto trades = Trades(30);
    ASSERT_EQ(trades.size(), 4u);
    EXPECT_EQ(+trades[1].Trade.TotalQty, 200u);
    EXPECT_EQ(+trades[1].Trade.TimeNo, At(10, 0, 5));
    EXPECT_EQ(+trades[1].OpenInt, 7000);
    EXPECT_EQ(+trades[3].Trade.TimeNo, At(10, 0, 10));

    // The T2 file has every applied record as applied.
    const auto t2 = TicksOf(Chain.Folder().Read("VarnholtSoftware/Data/ServerData/240315/20240315.t2"));
    ASSERT_EQ(t2.size(), 5u);
    EXPECT_EQ(+t2.back().Time, At(10, 0, 10));
    EXPECT_EQ(+Row(30).OpenInt, 7000);
}

TEST_F(Builder, DepthAndBestPricesSetBidAndOffer)
{
    TTick2 q = MakeTick('N', 40, 'Q', At(10, 0, 0));
    Tick2Set<uint8_t>(q, T2::QSide, 'O');
    Tick2Set<uint8_t>(q, T2::QLevel, 3);
    Tick2Set<float>(q, T2::QPrice, 101.5f);
    ASSERT_EQ(Chain.Process({BestPrices(40, At(10, 0, 0), 99, 101), q}), 2);
    TOHLCRowRecord row = Row(40);
    EXPECT_EQ(+row.BidRate, 990'000);
    EXPECT_EQ(+row.OfferRate, 1'015'000) << "any level overwrites the offer";
}

TEST_F(Builder, ClassifiesTradesByTheNearerSide)
{
    Chain.Builder->MakeHighLowRecords = true;
    ASSERT_EQ(Chain.Process({BestPrices(50, At(10, 0, 0), 99, 101), Trade(50, At(10, 0, 0), 100.5f, 10)}), 2);
    struct Case { float price; char flag; };
    // Row's last rate is 100.5: at equal distance a lower price sells.
    const Case cases[] = {{99.4f, 'S'}, {100.8f, 'B'}, {100.0f, 'S'}};
    uint32_t qty = 20;
    for (const Case& c : cases) {
        TTick2 t = Trade(50, At(10, 0, 1), c.price, qty);
        Chain.Builder->ClassifyTradeSide(t, 'T');
        EXPECT_EQ(+t.Flag, c.flag) << c.price;
        qty += 10;
    }
    Chain.Builder->MakeHighLowRecords = false;
    TTick2 t = Trade(50, At(10, 0, 1), 99.1f, 90);
    Chain.Builder->ClassifyTradeSide(t, 'T');
    EXPECT_EQ(+t.Flag, 'T');
}

TEST_F(Builder, SeedsOpenInterestFromTheLastOHLCSummary)
{
    TScripwiseSummary summary;
    summary.GetRecord(60)->Values[12] = 50;
    EXPECT_EQ(Chain.Builder->SeedOpenInterest('F', 60), 0) << "nothing planted";
    Chain.Builder->OnGetScripSummary = [&summary](int32_t scrip) { return summary.GetRecord(scrip); };
    Chain.Builder->OnGetQtyFactor = [](char, int32_t) { return 25; };
    EXPECT_EQ(Chain.Builder->SeedOpenInterest('F', 60), 1250);
    EXPECT_EQ(Chain.Builder->SeedOpenInterest('N', 60), 50) << "factor 1 outside F&O and MCX";

    ASSERT_EQ(Chain.Process({Trade(60, At(10, 0, 0), 10, 5, 'T', 'F')}), 1);
    bool found = false;
    TOHLCRowRecord row;
    Chain.Builder->OHLCTable.GetRow('F', 60, found, row);
    EXPECT_EQ(+row.OpenInt, 1250);
}

TEST_F(Builder, StartTimingsApplyOnTheirDayOnly)
{
    const std::string ini = Chain.Folder() / "timings.ini";
    Chain.Folder().Write("timings.ini",
                         "[ApplyForDate]\r\nDate=15-03-2024\r\n[ExchStartTimings]\r\n f =9:15:00 AM\r\nM=junk\r\n");
    TFormTick2Builder& b = *Chain.Builder;
    b.LoadStartTimings(ini);
    EXPECT_TRUE(b.HasStartTimings);
    EXPECT_DOUBLE_EQ(b.StartTimeOf("F "), EncodeTime(9, 15, 0, 0));
    EXPECT_DOUBLE_EQ(b.StartTimeOf("m"), EncodeTime(9, 0, 0, 0)) << "unreadable: 9:00:00 AM";
    EXPECT_EQ(b.StartTimeOf("N"), 0.0);

    // The synthetic open of a day record takes the exchange's start time.
    b.MakeHighLowRecords = true;
    ASSERT_EQ(Chain.Process({DayRange(70, At(10, 30, 0), 50, 55, 45, 'F')}), 1);
    ASSERT_FALSE(Pending().empty());
    EXPECT_EQ(+Pending()[0].Time, At(9, 15, 0));

    Chain.Folder().Write("timings.ini", "[ApplyForDate]\r\nDate=14-03-2024\r\n[ExchStartTimings]\r\nF=9:15:00 AM\r\n");
    b.LoadStartTimings(ini);
    EXPECT_FALSE(b.HasStartTimings);
    EXPECT_TRUE(b.StartTimings.empty());
}

TEST_F(Builder, DeletionsMarkTradesAndRebuildTheirRows)
{
    Chain.Process({Trade(7, At(10, 0, 0), 100, 10), Trade(7, At(10, 0, 1), 104, 20), Trade(7, At(10, 0, 2), 101, 30),
                   Trade(7, At(10, 0, 3), 102, 40), Trade(8, At(10, 0, 0), 50, 5), Trade(9, At(10, 0, 0), 60, 6, 'T', 'B')});
    auto quantities = [this](int32_t scrip) {
        std::vector<uint32_t> out;
        for (const auto& t : Trades(scrip))
            out.push_back(+t.Trade.TotalQty);
        return out;
    };

    // A correction removes by key without a rebuild; a zero key is passed over.
    TMemoryStream keys;
    for (const TTradeDeleteKey k : {TTradeDeleteKey{'N', 7, 40}, TTradeDeleteKey{'N', 0, 10}})
        keys.Write(&k, sizeof k);
    keys.SetPosition(0);
    Chain.Builder->DeleteTradeKeys(keys);
    EXPECT_EQ(quantities(7), (std::vector<uint32_t>{10, 20, 30}));

    // A deleted trade leaves the close on the newest trade left; the trades never set a
    // range, and the rebuilt row sets none.
    Chain.Builder->DeleteTrade(Trade(7, 0, 0, 20));
    EXPECT_EQ(quantities(7), (std::vector<uint32_t>{10, 30}));
    EXPECT_EQ(+Row(7).LastRate, 1'010'000);
    EXPECT_EQ(+Row(7).HighRate, 0);
    EXPECT_EQ(+Row(7).Trades, 2);
    EXPECT_NE(Chain.Builder->FrameMemo.Lines().back().find("OHL record modified for ScripNo: 7 and TotalQty: 20"),
              std::string::npos);

    EXPECT_EQ(Chain.Builder->DeleteScripTrades({'N', 7, At(10, 0, 2), At(10, 0, 3)}), 1);
    EXPECT_EQ(quantities(7), (std::vector<uint32_t>{10}));
    EXPECT_EQ(Chain.Builder->DeleteScripTrades({'N', 7, At(11, 0, 0), At(12, 0, 0)}), 0);
    EXPECT_EQ(Chain.Builder->DeleteExchTrades({'N', At(9, 0, 0), At(11, 0, 0)}), 2) << "scrips 7 and 8, not BSE's 9";
    EXPECT_TRUE(quantities(8).empty());
    EXPECT_EQ(quantities(9).size(), 1u);
}

TEST_F(Builder, ARowRebuiltAfterADeletionIsTheRowOfTheTradesLeft)
{
    // In each case the first scrip has a trade more than the second; else the two take the
    // same records: best prices, a trade and a day record, which may start the row, then two
    // more trades, the second of them late. Trades counts the trades held but built high and
    // low ones, the late one too.
    struct Case {
        bool dayRecordFirst;
        bool makeHighLow;
        int32_t trades;
        const char* what;
    };
    const Case cases[] = {
        {false, true, 3, "the open, high and low trades lie below the day's quantity and count nothing"},
        {true, true, 6, "the open, high and low trades come first and count"},
        {true, false, 3, "no trade is made; the day record's quantity is none"},
    };
    int32_t scrip = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chain.Builder->MakeHighLowRecords = c.makeHighLow;
        const int32_t deleted = scrip, kept = scrip + 1;
        for (const int32_t s : {deleted, kept}) {
            const TTick2 day = DayRange(s, At(10, 0, 1), 98, 103, 97), prices = BestPrices(s, At(10, 0, 0), 99, 101),
                         first = Trade(s, At(10, 0, 1), 100, 5000);
            std::vector<TTick2> ticks = c.dayRecordFirst ? std::vector<TTick2>{day, prices, first}
                                                         : std::vector<TTick2>{prices, first, day};
            if (s == deleted)
                ticks.push_back(Trade(s, At(10, 0, 5), 101, 6000));
            for (const TTick2& t : {Trade(s, At(10, 0, 9), 102, 7000), Trade(s, At(10, 0, 7), 100.5f, 6500)})
                ticks.push_back(t);
            ASSERT_EQ(Chain.Process(ticks), static_cast<int32_t>(ticks.size())) << s;
        }
        TOHLCRowRecord live = Row(kept);
        EXPECT_EQ(+live.Trades, c.trades);

        Chain.Builder->DeleteTrade(Trade(deleted, 0, 0, 6000));
        TOHLCRowRecord rebuilt = Row(deleted);
        rebuilt.Scrip = live.Scrip;
        EXPECT_EQ(std::memcmp(&rebuilt, &live, sizeof live), 0)
            << "trades " << rebuilt.Trades << " / " << live.Trades << ", average " << rebuilt.AvgRate << " / "
            << live.AvgRate << ", quantity factor " << rebuilt.QtyFactor << " / " << live.QtyFactor
            << ", open quantity " << rebuilt.OpenQty << " / " << live.OpenQty << ", last " << rebuilt.LastRate
            << " / " << live.LastRate << ", time " << rebuilt.Time << " / " << live.Time;
        scrip += 2;
    }
}

// A deletion's rebuild against the row the live path holds for the same day without the
// deleted trade (a second scrip): the day record's range stays, the close is the newest real
// trade left, never a built one, and the count is of the trades held. A dense row keeps its
// built trades out of the trade table; a sparse one holds them below its real trades.
TEST_F(Builder, ARebuiltRowKeepsTheDaysRangeAndClosesOnTheNewestRealTrade)
{
    Chain.Builder->MakeHighLowRecords = true;
    struct TTrade {
        uint32_t Qty;
        float Price;
    };
    struct Case {
        const char* what;
        std::vector<TTrade> trades;
        float open, high, low;
        uint32_t deleted;
    };
    std::vector<TTrade> dense;
    for (uint32_t q = 1; q <= 300; ++q)
        dense.push_back({q, 100.0f + static_cast<float>(q % 31) / 100.0f});
    const Case cases[] = {
        {"trades #1..#300 of one share", dense, 100, 120, 80, 300},
        {"#1000, #2000, #3000; built high #2999", {{1000, 10.0f}, {2000, 10.5f}, {3000, 10.2f}}, 10, 11, 9, 3000},
    };
    int32_t scrip = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t deleted = scrip, model = scrip + 1;
        const auto play = [&](int32_t s, bool withDeleted) {
            std::vector<TTick2> ticks;
            for (const TTrade& t : c.trades)
                if (withDeleted || t.Qty != c.deleted)
                    ticks.push_back(Trade(s, At(10, 0, 0) + static_cast<int32_t>(ticks.size()), t.Price, t.Qty));
            ticks.push_back(DayRange(s, At(10, 0, 0) + static_cast<int32_t>(ticks.size()), c.open, c.high, c.low));
            Chain.Process(ticks);
        };
        play(deleted, true);
        play(model, false);

        // What the rule leaves, from the trades alone.
        const TTrade* newest = nullptr;
        int32_t left = 0;
        for (const TTrade& t : c.trades)
            if (t.Qty != c.deleted) {
                ++left;
                if (!newest || t.Qty > newest->Qty)
                    newest = &t;
            }
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "deleted" : "deleted again");
            Chain.Builder->DeleteTrade(Trade(deleted, 0, 0, c.deleted));
            TOHLCRowRecord row = Row(deleted);
            EXPECT_EQ(+row.OpenRate, TableRate(c.open));
            EXPECT_EQ(+row.HighRate, TableRate(c.high));
            EXPECT_EQ(+row.LowRate, TableRate(c.low));
            EXPECT_EQ(+row.LastRate, TableRate(newest->Price));
            EXPECT_EQ(+row.TotalQty, newest->Qty);
            EXPECT_EQ(+row.Trades, left);
            EXPECT_EQ(+row.Time, At(10, 0, 0) + left - 1) << "the close's time";
            const TOHLCRowRecord live = Row(model);
            row.Scrip = live.Scrip;
            row.Time = live.Time; // the live row's time is its day record's
            EXPECT_EQ(std::memcmp(&row, &live, sizeof row), 0)
                << "average " << row.AvgRate << " / " << live.AvgRate << ", open quantity " << row.OpenQty << " / "
                << live.OpenQty;
        }
        scrip += 2;
    }
}

// A corrected trade deleted by its number takes its correction with it: neither is in the
// trade history, and the row closes on the trade before, as if neither had come.
TEST_F(Builder, ADeletionTakesACorrectedTradeWithItsCorrection)
{
    ASSERT_EQ(Chain.Process({Trade(600, At(10, 0, 0), 70, 10), Trade(600, At(10, 0, 1), 71, 20)}), 2);
    ASSERT_EQ(Chain.Process({Trade(600, At(10, 0, 2), 70.5f, 20, 'C')}), 1);
    ASSERT_EQ(Trades(600).size(), 2u + 1u);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "a client's correction packet, again" : "a deletion");
        if (byKey) {
            TMemoryStream keys;
            const TTradeDeleteKey k{'N', 600, 20};
            keys.Write(&k, sizeof k);
            keys.SetPosition(0);
            Chain.Builder->DeleteTradeKeys(keys);
        } else {
            Chain.Builder->DeleteTrade(Trade(600, 0, 0, 20));
        }
        const std::vector<TTradeHistoryOIRecord> left = Trades(600);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(+left[0].Trade.TotalQty, 10u);
        EXPECT_TRUE(Chain.Builder->TradeTable.TradeDeleted(600, 20));
        const TOHLCRowRecord row = Row(600);
        EXPECT_EQ(+row.LastRate, 700'000);
        EXPECT_EQ(+row.TotalQty, 10u);
        EXPECT_EQ(+row.Trades, 1);
    }
}

TEST_F(Builder, HighAndLowTradesTakeNumbersNoOtherTradeHolds)
{
    Chain.Builder->MakeHighLowRecords = true;
    using THeld = std::map<uint32_t, std::pair<char, float>>;
    // Flag and price by number; no two trades of the scrip share one.
    const auto held = [this](int32_t scrip) {
        THeld out;
        for (const auto& t : Trades(scrip))
            EXPECT_TRUE(out.emplace(+t.Trade.TotalQty, std::pair{+t.Trade.BuySell, +t.Trade.Rate}).second)
                << "two trades hold " << +t.Trade.TotalQty;
        return out;
    };

    // Real trades one unit apart: the high passes over the one before the last, the low goes
    // below the high; a newer high or low takes the next free number down, and a low without a
    // high never takes the high's number, nor a real trade's.
    ASSERT_EQ(Chain.Process({Trade(90, At(10, 0, 0), 100, 100), Trade(90, At(10, 0, 1), 101, 101),
                             DayRange(90, At(10, 0, 1), 100, 102, 99)}),
              3);
    ASSERT_EQ(Chain.Process({DayRange(90, At(10, 0, 1), 100, 103, 99)}), 1);
    ASSERT_EQ(Chain.Process({DayRange(90, At(10, 0, 1), 100, 103, 98.5f)}), 1);
    EXPECT_EQ(held(90), (THeld{{1, {'O', 100}}, {96, {'L', 98.5f}}, {97, {'H', 103}}, {98, {'L', 99}},
                               {99, {'H', 102}}, {100, {'T', 100}}, {101, {'T', 101}}}));

    // A row rebuilt after its last trade went ends on the real trade before it, never on the
    // high trade's number; the next high takes a free number below it.
    ASSERT_EQ(Chain.Process({Trade(91, At(10, 0, 0), 100, 100), Trade(91, At(10, 0, 1), 101, 110),
                             DayRange(91, At(10, 0, 1), 100, 102, 99)}),
              3);
    Chain.Builder->DeleteTrade(Trade(91, 0, 0, 110));
    EXPECT_EQ(+Row(91).TotalQty, 100u);
    ASSERT_EQ(Chain.Process({DayRange(91, At(10, 0, 2), 100, 104, 99)}), 1);
    EXPECT_EQ(held(91), (THeld{{1, {'O', 100}}, {99, {'H', 104}}, {100, {'T', 100}}, {108, {'L', 99}},
                               {109, {'H', 102}}}));
    EXPECT_EQ(+Row(91).HighRate, 1'040'000);

    // A row a quote started has no trades: the day record's trades are numbered as for a row
    // it starts, the high and low above the open, never 0.
    ASSERT_EQ(Chain.Process({BestPrices(92, At(9, 10, 0), 99, 101)}), 1);
    Chain.Builder->PendingTicks.Clear();
    ASSERT_EQ(Chain.Process({DayRange(92, At(9, 15, 1), 100, 102, 98)}), 1);
    EXPECT_EQ(held(92), (THeld{{1, {'O', 100}}, {2, {'H', 102}}, {3, {'L', 98}}}));
    std::vector<uint32_t> sent;
    for (const TTick2& t : Pending())
        sent.push_back(Tick2Get<uint32_t>(t, T2::TTotalQty));
    EXPECT_EQ(sent, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(+Row(92).TotalQty, 3u);

    // A contract's first lot, then a day record with a new open, high and low: the open
    // trade's number is the lot's, so the open stays in the row alone; the high takes 1 and
    // the low a free number above the high's.
    Chain.Builder->OnGetQtyFactor = [](char, int32_t) { return 75; };
    ASSERT_EQ(Chain.Process({Trade(93, At(9, 15, 0), 100, 75, 'T', 'F')}), 1);
    ASSERT_EQ(Chain.Process({DayRange(93, At(9, 15, 1), 100, 102, 98, 'F')}), 1);
    const THeld lot = held(93);
    ASSERT_EQ(lot.size(), 3u);
    EXPECT_EQ(lot.at(1), (std::pair{'H', 102.0f}));
    EXPECT_EQ(lot.at(2), (std::pair{'L', 98.0f}));
    EXPECT_EQ(lot.at(75), (std::pair{'T', 100.0f}));
}

// Real trades numbered densely (trades of one share or one lot) or sparsely, then three day
// records each wider than the last (in one row a day record came before the trades too):
// every real trade keeps its row, a built trade takes a number no real trade holds or stays
// out of the trade table, clients get the built trades the history holds (and those a real
// trade took back later), and the row keeps the whole range.
TEST_F(Builder, BuiltTradesNeverTakeARealTradesNumber)
{
    Chain.Builder->MakeHighLowRecords = true;
    const auto upTo = [](uint32_t n) {
        std::vector<uint32_t> v(n);
        std::iota(v.begin(), v.end(), 1u);
        return v;
    };
    struct TCase {
        const char* what;
        std::vector<uint32_t> numbers;
        bool dayRecordFirst;
    };
    const TCase cases[] = {
        {"1..2", upTo(2), false},
        {"1..5", upTo(5), false},
        {"1..1000", upTo(1000), false},
        {"sparse", {100, 200, 300, 400, 500}, false},
        {"1..5 after a day record", upTo(5), true},
    };
    using TBuilt = std::map<uint32_t, std::pair<char, float>>;
    int32_t scrip = 300;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ++scrip;
        Chain.Builder->PendingTicks.Clear();
        const auto dayRecord = [&](int n) { return DayRange(scrip, At(10, 30, n), 100, 110.0f + n, 90.0f - n); };
        std::vector<TTick2> ticks;
        if (c.dayRecordFirst)
            ticks.push_back(dayRecord(0));
        std::map<uint32_t, float> real;
        for (size_t i = 0; i < c.numbers.size(); ++i) {
            const float price = 100.0f + static_cast<float>(i % 7) * 0.25f;
            ticks.push_back(Trade(scrip, At(10, 0, 0) + static_cast<int32_t>(i), price, c.numbers[i]));
            real[c.numbers[i]] = price;
        }
        for (int n = 1; n <= 3; ++n)
            ticks.push_back(dayRecord(n));
        Chain.Process(ticks);

        std::map<uint32_t, float> realKept;
        TBuilt built;
        for (const auto& t : Trades(scrip)) {
            const uint32_t q = t.Trade.TotalQty;
            const bool unique = t.Trade.BuySell == 'T'
                                    ? realKept.emplace(q, +t.Trade.Rate).second
                                    : built.emplace(q, std::pair{+t.Trade.BuySell, +t.Trade.Rate}).second;
            EXPECT_TRUE(unique) << "two trades hold " << q;
        }
        EXPECT_EQ(realKept, real);
        for (const auto& b : built)
            EXPECT_EQ(real.count(b.first), 0u) << "a built trade holds the real trade " << b.first;
        TBuilt sent;
        for (const TTick2& t : Pending())
            sent.emplace(Tick2Get<uint32_t>(t, T2::TTotalQty),
                         std::pair{static_cast<char>(t.Flag), Tick2Single(t, T2::TPrice)});
        for (const auto& b : built)
            EXPECT_EQ(sent.count(b.first), 1u) << "not sent: " << b.first;
        for (const auto& s : sent)
            EXPECT_TRUE(built.count(s.first) ? built.at(s.first) == s.second : c.dayRecordFirst && real.count(s.first))
                << "sent, and not in the history: " << s.first;
        const TOHLCRowRecord row = Row(scrip);
        EXPECT_EQ(+row.OpenRate, 1'000'000);
        EXPECT_EQ(+row.HighRate, 1'130'000);
        EXPECT_EQ(+row.LowRate, 870'000);
    }
}

// A built trade that took a free number yields it to the real trade that comes late with it.
// Another server's built trade whose number a real trade holds here stays out of the trade
// table and the broadcast and only widens the row; one at a free number is kept and sent once.
TEST_F(Builder, ARealTradeTakesItsNumberBackAndAnotherServersBuiltTradeNeverTakesOne)
{
    Chain.Builder->MakeHighLowRecords = true;
    ASSERT_EQ(Chain.Process({Trade(320, At(10, 0, 0), 100, 1), Trade(320, At(10, 0, 1), 101, 2),
                             Trade(320, At(10, 0, 2), 100.5f, 3), Trade(320, At(10, 0, 4), 100.2f, 5),
                             DayRange(320, At(10, 0, 4), 100, 105, 95)}),
              5);
    auto trades = Trades(320);
    ASSERT_EQ(trades.size(), 5u) << "the high took 4, the low found no number";
    EXPECT_EQ(+trades[3].Trade.BuySell, 'H');
    ASSERT_EQ(Chain.Process({Trade(320, At(10, 0, 3), 100.3f, 4)}), 1);
    trades = Trades(320);
    ASSERT_EQ(trades.size(), 5u);
    EXPECT_EQ(+trades[3].Trade.BuySell, 'T');
    EXPECT_EQ(+trades[3].Trade.Rate, 100.3f);
    EXPECT_EQ(+Row(320).HighRate, 1'050'000);
    EXPECT_EQ(+Row(320).LowRate, 950'000);

    ASSERT_EQ(Chain.Process({Trade(321, At(10, 0, 0), 100, 100), Trade(321, At(10, 0, 1), 101, 200)}), 2);
    Chain.Builder->PendingTicks.Clear();
    Chain.Process({Trade(321, At(10, 0, 1), 107, 199, 'H'), Trade(321, At(10, 0, 1), 93, 100, 'L')},
                  TTickOrigin::Server);
    trades = Trades(321);
    ASSERT_EQ(trades.size(), 3u);
    EXPECT_EQ(+trades[0].Trade.BuySell, 'T');
    EXPECT_EQ(+trades[1].Trade.BuySell, 'H');
    EXPECT_EQ(+trades[1].Trade.TotalQty, 199u);
    const auto pending = Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(Tick2Get<uint32_t>(pending[0], T2::TTotalQty), 199u);
    EXPECT_EQ(+Row(321).HighRate, 1'070'000);
    EXPECT_EQ(+Row(321).LowRate, 930'000);
}

// An open trade with no number free (the scrip's first trade is number 1) stays out of the
// trade table, and its rate still opens the row's range at both ends, as it would have taken
// in: a day whose low or high is its open leaves no row at 0 there, and the row is the one
// another server's day record alone makes (a relay, a reload).
TEST_F(Builder, AnOpenTradeLeftOutStillWidensTheRow)
{
    Chain.Builder->MakeHighLowRecords = true;
    struct TCase {
        float open, high, low;
    };
    int32_t scrip = 330;
    for (const TCase c : {TCase{100, 101, 100}, TCase{101, 101, 100}}) {
        SCOPED_TRACE(testing::Message() << "open " << c.open << ", high " << c.high << ", low " << c.low);
        TOHLCRowRecord rows[2];
        for (const TTickOrigin origin : {TTickOrigin::Outside, TTickOrigin::Server}) {
            ++scrip;
            Chain.Process({Trade(scrip, At(10, 0, 0), 100.5f, 1), Trade(scrip, At(10, 0, 1), 100.75f, 2)}, origin);
            Chain.Process({DayRange(scrip, At(10, 0, 1), c.open, c.high, c.low)}, origin);
            const auto trades = Trades(scrip);
            ASSERT_EQ(trades.size(), 2u);
            EXPECT_EQ(+trades[0].Trade.Rate, 100.5f);
            rows[origin == TTickOrigin::Server] = Row(scrip);
        }
        for (const TOHLCRowRecord& row : rows) {
            EXPECT_EQ(+row.OpenRate, TableRate(c.open));
            EXPECT_EQ(+row.HighRate, TableRate(c.high));
            EXPECT_EQ(+row.LowRate, TableRate(c.low));
        }
    }
}

TEST_F(Builder, DayRecordsAtTheFirstTickTimeInReplay)
{
    // Replay lets any past time through; the synthetic trades' earlier times stop at the
    // first tick time instead of running past it.
    Chain.KeyData->ReplayMode = true;
    Chain.Builder->MakeHighLowRecords = true;
    ASSERT_EQ(Chain.Process({Trade(80, At(10, 0, 0), 50, 100)}), 1);
    const int32_t first = std::numeric_limits<int32_t>::min();
    ASSERT_EQ(Chain.Process({DayRange(80, first, 49, 55, 45)}), 1);
    const auto pending = Pending();
    ASSERT_EQ(pending.size(), 3u);
    for (const TTick2& t : pending)
        EXPECT_EQ(+t.Time, first) << t.Flag;
}

// A real trade that comes late for the number a built trade took replaces it: the live row
// counts it as new unless the built one was among the day's first trades, counted as it came,
// so the count is the one a rebuild makes: the trades the table holds but built ones below.
TEST_F(Builder, ALateTradeOverABuiltOneCountsAsARebuildCountsIt)
{
    Chain.Builder->MakeHighLowRecords = true;
    struct Case {
        const char* what;
        std::vector<TTick2> day;
        uint32_t late;
        int32_t count;
    };
    const Case cases[] = {
        {"over the high built below the last trade",
         {Trade(700, At(10, 0, 0), 10, 1000), Trade(700, At(10, 0, 1), 10.2f, 3000),
          DayRange(700, At(10, 0, 1), 10, 11, 9)},
         2999, 3},
        {"over the open, high and low the day record made first",
         {DayRange(701, At(10, 0, 0), 10, 11, 9), Trade(701, At(10, 0, 1), 10.1f, 100),
          Trade(701, At(10, 0, 2), 10.2f, 200)},
         2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t scrip = c.day[0].ScripNo;
        ASSERT_EQ(Chain.Process(c.day), 3);
        const std::vector<TTradeHistoryOIRecord> before = Trades(scrip);
        ASSERT_TRUE(std::any_of(before.begin(), before.end(), [&](const TTradeHistoryOIRecord& t) {
            return t.Trade.TotalQty == c.late && t.Trade.BuySell != 'T';
        })) << "a built trade holds the number";
        ASSERT_EQ(Chain.Process({Trade(scrip, At(10, 0, 3), 10.5f, c.late)}), 1);
        EXPECT_EQ(+Row(scrip).Trades, c.count) << "live";
        Chain.Builder->DeleteTrade(Trade(scrip, 0, 0, 5)); // none held: a rebuild alone
        EXPECT_EQ(+Row(scrip).Trades, c.count) << "rebuilt";
    }
}
