/*
 * Tests for the trade table: appending and putting trades, marking them deleted by key, scrip or
 * exchange, reading a scrip's history with or without open interest, looking up open interest and
 * building an OHLC row from trades. The fixture's Trades table comes from DayTablesTest. Records
 * reads every record by record number and keeps a scrip's own, marked ones included, so it shows
 * what the file holds. History goes through ReadTradeHistory, as a client would, so it shows only
 * what is sent.
 */
#include "store/KxTradeTableCBv2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/store/KxStoreTables.h"

namespace {

// One stored record as ReadTradeByRecNo gives it, with the rate narrowed to 32 bits so expected
// records can be written as braced lists; the defaulted == compares every field.
struct TTrade {
    char Exch;
    char Flag;
    int32_t Rate;
    uint32_t Qty;
    int32_t Time;
    int32_t OI;
    bool operator==(const TTrade&) const = default;
};

// Lets gtest print a mismatching record readably when an EXPECT_EQ on records fails.
std::ostream& operator<<(std::ostream& os, const TTrade& t)
{
    return os << t.Exch << t.Flag << " " << t.Rate << " q" << t.Qty << " t" << t.Time << " oi" << t.OI;
}

} // namespace

class TradeTableTest : public DayTablesTest {
protected:
    // The argument order differs from AppendTrade's: flag, quantity and rate come before the time,
    // and the time defaults to 100 and open interest to 0.
    void Add(char exch, int32_t scrip, char flag, uint32_t qty, int32_t rate, int32_t time = 100, int32_t oi = 0)
    {
        Trades.AppendTrade(exch, scrip, time, flag, qty, rate, ' ', oi);
    }
    // The scrip's records in record order, marked ones included.
    std::vector<TTrade> Records(int32_t scrip)
    {
        std::vector<TTrade> out;
        // Record numbers run from 1 to RecordCount; ReadTradeByRecNo refuses 0, negatives and
        // numbers past the count.
        for (int32_t r = 1; r <= Trades.RecordCount(); ++r) {
            TTrade t{};
            int32_t s, oi;
            int64_t rate;
            EXPECT_TRUE(Trades.ReadTradeByRecNo(r, t.Exch, s, t.Time, t.Flag, rate, t.Qty, oi));
            // The table hands back a 64-bit rate; every rate in these tests fits in 32 bits.
            t.Rate = static_cast<int32_t>(rate);
            t.OI = oi;
            // Filters on the scrip read from the record rather than seeking its key, so
            // eight-digit scrips that share a key still come out apart.
            if (s == scrip)
                out.push_back(t);
        }
        return out;
    }
    std::vector<TTradeHistoryOIRecord> History(int32_t scrip, uint32_t fromQty, int32_t* count = nullptr)
    {
        TMemoryStream s;
        // With true, each record carries open interest; though 'N' is asked, another exchange's
        // trades of the scrip come back in the same list.
        const int32_t n = Trades.ReadTradeHistory('N', scrip, fromQty, s, true);
        // The stream is expected rewound to its start after writing, so a caller reads it without
        // seeking.
        EXPECT_EQ(s.Position(), 0u);
        // Seventeen bytes a record: the thirteen-byte trade plus four bytes of open interest.
        EXPECT_EQ(s.Size(), static_cast<size_t>(n) * 17);
        if (count)
            *count = n;
        std::vector<TTradeHistoryOIRecord> out(static_cast<size_t>(n));
        // Skipped when nothing was returned, so memcpy never gets the data pointer of an empty
        // vector.
        if (n > 0)
            std::memcpy(out.data(), s.Memory(), s.Size());
        return out;
    }
};

// A trade reaching a stored one of its number takes it, whatever that one's flag: a built
// open, high or low trade there (which took a number no trade held) yields to the real trade
// that came late; a correction goes beside the trade it corrects, once.
TEST_F(TradeTableTest, PutTradeTakesTheNumberOrAddsACorrectionBeside)
{
    struct Case {
        char oldFlag;
        char newFlag;
        int32_t newRate; // the stored rate is 100
        std::vector<std::pair<char, int32_t>> result;
    };
    // Any flag but 'C' overwrites the stored record, whatever its flag; a 'C' over a non-'C'
    // record is added beside it; a 'C' over a 'C' overwrites it.
    const Case cases[] = {
        {'L', 'T', 110, {{'T', 110}}}, {'H', 'B', 90, {{'B', 90}}},   {'O', 'S', 90, {{'S', 90}}},
        {'H', 'H', 90, {{'H', 90}}},   {'T', 'T', 90, {{'T', 90}}},   {'B', 'S', 90, {{'S', 90}}},
        {'H', 'C', 90, {{'H', 100}, {'C', 90}}}, {'O', 'C', 90, {{'O', 100}, {'C', 90}}},
        {'B', 'C', 90, {{'B', 100}, {'C', 90}}}, {'C', 'C', 90, {{'C', 90}}},
    };
    // Each case gets its own scrip, from 1001 on, so the cases' records never mix.
    int32_t scrip = 1000;
    for (const Case& c : cases) {
        ++scrip;
        Add('N', scrip, c.oldFlag, 500, 100);
        Trades.PutTrade('N', scrip, 200, c.newFlag, 500, c.newRate, ' ', 7);
        std::vector<std::pair<char, int32_t>> got;
        for (const TTrade& t : Records(scrip))
            got.emplace_back(t.Flag, t.Rate);
        EXPECT_EQ(got, c.result) << c.oldFlag << " then " << c.newFlag << " at " << c.newRate;
    }
    // An overwrite takes the time and open interest too; a missing key is appended.
    EXPECT_EQ(Records(1005), (std::vector<TTrade>{{'N', 'T', 90, 500, 200, 7}}));
    // Quantity 600 is not held by scrip 1005, so the trade is appended even under another exchange
    // letter.
    Trades.PutTrade('X', 1005, 300, 'T', 600, 95, ' ', 0);
    EXPECT_EQ(Records(1005).size(), 2u);

    // A correction brought again (each reload of the T2 file, another server) takes the one
    // beside its trade, never a third record of the key.
    Add('N', 2000, 'B', 500, 100);
    // The second 90 and then the 95 overwrite the correction already beside the trade, which ends
    // at 95.
    for (const int32_t rate : {90, 90, 95})
        Trades.PutTrade('N', 2000, 200, 'C', 500, rate, ' ', 7);
    EXPECT_EQ(Records(2000), (std::vector<TTrade>{{'N', 'B', 100, 500, 100, 0}, {'N', 'C', 95, 500, 200, 7}}));
}

TEST_F(TradeTableTest, AnOpenTradeBecomesTheFirstOrCorrectsTheOpen)
{
    Trades.PutTrade('N', 7, 10, 'O', 50, 100, ' ', 0); // no trade yet: appended
    Trades.PutTrade('N', 7, 20, 'O', 50, 98, ' ', 3);  // the open trade's quantity: corrected
    Add('N', 8, 'T', 50, 100);
    Trades.PutTrade('N', 8, 10, 'O', 10, 99, ' ', 0); // below the first: appended, first in key order
    Add('N', 9, 'T', 10, 100);
    Trades.PutTrade('N', 9, 10, 'O', 10, 98, ' ', 3); // a real trade's quantity: nothing
    Add('N', 6, 'T', 10, 100);
    Trades.PutTrade('N', 6, 10, 'O', 20, 97, ' ', 0); // above the first: nothing
    EXPECT_EQ(Records(7), (std::vector<TTrade>{{'N', 'O', 98, 50, 20, 3}}));
    EXPECT_EQ(Records(8).size(), 2u);
    // The open at quantity 10 sorts ahead of the real trade at 50.
    EXPECT_EQ(+History(8, 0)[0].Trade.BuySell, 'O');
    EXPECT_EQ(Records(9), (std::vector<TTrade>{{'N', 'T', 100, 10, 100, 0}}));
    EXPECT_EQ(Records(6), (std::vector<TTrade>{{'N', 'T', 100, 10, 100, 0}}));
}

// The builder's trades go only where no trade is, and the search for such a number is
// bounded, so a dense row (every number held) costs the same however long the day.
TEST_F(TradeTableTest, BuiltTradesTakeOnlyFreeNumbers)
{
    // Scrip 5 holds every quantity from 1 to 600 except 200.
    for (uint32_t q = 1; q <= 600; ++q)
        if (q != 200)
            Add('N', 5, 'T', q, 100);
    Add('N', 6, 'O', 1, 100);
    // A marked trade still holds its number: the 120 case below is refused.
    ASSERT_TRUE(Trades.DeleteTradeByKey('N', 5, 120));
    struct Case {
        int32_t scrip;
        uint32_t qty;
        char flag;
        bool takes;
    };
    // Zero is never taken; an 'O' is taken on an empty scrip or over the scrip's built open, never
    // over a real trade.
    const Case cases[] = {
        {5, 200, 'H', true},  {5, 601, 'L', true},  {5, 7, 'H', false}, {5, 120, 'L', false}, // marked
        {5, 0, 'H', false},   {6, 1, 'O', true},    {5, 1, 'O', false}, {7, 1, 'O', true},    {7, 0, 'O', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trades.TakesBuiltTrade(c.scrip, c.qty, c.flag), c.takes) << c.scrip << " " << c.qty << c.flag;

    // The search goes down from the start and then up; from 599 the scan stops before it reaches
    // 200, and 0 means no free number was found.
    EXPECT_EQ(Trades.FreeBuiltTradeQty(5, 400, 600), 200u) << "down";
    EXPECT_EQ(Trades.FreeBuiltTradeQty(5, 2, 600), 200u) << "down to 1, then up";
    EXPECT_EQ(Trades.FreeBuiltTradeQty(5, 599, 600), 0u) << "the free number lies beyond the numbers looked at";
    EXPECT_EQ(Trades.FreeBuiltTradeQty(6, 1, 2), 0u);
}

TEST_F(TradeTableTest, HistoryReturnsUnmarkedTradesFromAQuantityBeforeTomorrow)
{
    std::vector<std::string> log;
    // Collects the table's log lines so the reply summaries can be checked.
    Trades.OnLog = [&](const std::string& line) { log.push_back(line); };
    // Rates are stored with four decimals: 1'005'000 is 100.5 and 1'002'500 is 100.25, as the
    // float checks below show.
    Add('N', 42, 'B', 30, 1'005'000, At(10, 0), 11);
    Add('N', 42, 'S', 10, 1'000'000, At(9, 15), 9);
    Add('B', 42, 'T', 20, 1'002'500, At(9, 30)); // another exchange, same list
    // Midnight plus a day is tomorrow, which the history leaves out.
    Add('N', 42, 'T', 40, 1'010'000, At(0, 0) + 86'400); // tomorrow
    Add('N', 42, 'T', 3'000'000'000u, 1'020'000, At(15, 0)); // above 2^31
    Add('N', 43, 'T', 5, 1);
    Add('N', 41, 'T', 5, 1);
    // Marks the trade at quantity 30, leaving quantities 10, 20 and 3'000'000'000, sent in
    // quantity order.
    ASSERT_TRUE(Trades.DeleteTradeByKey('N', 42, 30));

    int32_t n = 0;
    const auto all = History(42, 0, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(+all[0].Trade.TotalQty, 10u);
    EXPECT_EQ(+all[0].Trade.TimeNo, At(9, 15));
    EXPECT_FLOAT_EQ(+all[0].Trade.Rate, 100.0f);
    EXPECT_EQ(+all[0].Trade.BuySell, 'S');
    EXPECT_EQ(+all[0].OpenInt, 9);
    EXPECT_EQ(+all[1].Trade.TotalQty, 20u);
    EXPECT_FLOAT_EQ(+all[1].Trade.Rate, 100.25f);
    EXPECT_EQ(+all[2].Trade.TotalQty, 3'000'000'000u);
    EXPECT_EQ(log.back(), "Reply Sent => ScripNo: 42 | Records: 3 | TotalQty: 3000000000");

    // The from-quantity is inclusive: 20 and 3'000'000'000 are returned.
    EXPECT_EQ(History(42, 20).size(), 2u);
    EXPECT_EQ(History(42, 2'500'000'000u).size(), 1u) << "an unsigned quantity is still found";
    EXPECT_EQ(History(42, 4'000'000'000u).size(), 0u);
    // With nothing sent, the line carries the asked quantity.
    EXPECT_EQ(log.back(), "Reply Sent => ScripNo: 42 | Records: 0 | TotalQty: 4000000000");

    // Thirteen-byte records without open interest.
    TMemoryStream s;
    EXPECT_EQ(Trades.ReadTradeHistory('N', 42, 0, s, false), 3);
    EXPECT_EQ(s.Size(), 39u);
    // Byte 12, the last of the first thirteen-byte record, is its buy-sell flag.
    EXPECT_EQ(s.Memory()[12], 'S');

    const size_t lines = log.size();
    // The history of a scrip with no trades logs nothing.
    EXPECT_EQ(History(44, 0).size(), 0u);
    EXPECT_EQ(log.size(), lines) << "no trade of the scrip: nothing logged";
}

TEST_F(TradeTableTest, OpenInterestOfATradeOrTheNearestEarlierOne)
{
    Add('N', 5, 'T', 10, 1, 100, 50);
    Add('N', 7, 'T', 10, 1, 100, 70);
    Add('B', 7, 'T', 20, 1, 100, 71);
    Add('N', 7, 'T', 30, 1, 100, 72);
    Add('B', 7, 'T', 40, 1, 100, 73);
    // Marks N 30, which the lookups below still read.
    ASSERT_TRUE(Trades.DeleteTradeByKey('N', 7, 30));
    struct Case {
        char exch;
        int32_t scrip;
        uint32_t qty;
        bool found;
        int32_t oi;
    };
    const Case cases[] = {
        {'N', 7, 20, true, 71},  // exact key: the exchange is not compared
        {'N', 7, 35, true, 72},  // nearest earlier N trade, marked ones count
        {'B', 7, 35, true, 71},  // passes over the N trade
        {'N', 7, 99, true, 72},  // past the scrip's last
        {'B', 7, 5, false, -1},  // the walk ends at a smaller scrip
        {'X', 7, 99, false, -1},
        {'N', 6, 1, false, -1},
    };
    for (const Case& c : cases) {
        int32_t oi = -1;
        EXPECT_EQ(Trades.GetTradeOI(c.exch, c.scrip, c.qty, oi), c.found) << c.exch << c.scrip << " " << c.qty;
        EXPECT_EQ(oi, c.oi) << c.exch << c.scrip << " " << c.qty;
    }
    Trades.SetTradeOI('N', 7, 30, 0); // not above 0: nothing
    Trades.SetTradeOI('N', 7, 31, 9); // no such trade: nothing
    Trades.SetTradeOI('N', 7, 30, 99);
    // Records(7)[2] is the trade at quantity 30 in record order (10, 20, 30, 40).
    EXPECT_EQ(Records(7)[2].OI, 99) << "a marked trade is still set";
    EXPECT_EQ(Records(7)[0].OI, 70);
}

TEST_F(TradeTableTest, DeletionsMarkTradesByKeyScripOrExchange)
{
    Add('N', 7, 'T', 10, 1, 100);
    Add('B', 7, 'T', 20, 1, 200);
    Add('N', 7, 'T', 30, 1, 300);
    Add('N', 8, 'T', 10, 1, 200);
    Add('B', 9, 'T', 10, 1, 250);
    // The exchange letter is not compared, so 'X' finds N's trade at quantity 10.
    EXPECT_TRUE(Trades.DeleteTradeByKey('X', 7, 10));
    EXPECT_TRUE(Trades.DeleteTradeByKey('N', 7, 10)) << "found again when marked";
    EXPECT_FALSE(Trades.DeleteTradeByKey('N', 7, 11));
    int32_t count = -1;
    // The range is by time and inclusive: B 7 at time 200 is marked, while N 7 at time 100 was
    // already marked and is not counted.
    EXPECT_TRUE(Trades.DeleteScripRange(7, 100, 200, count));
    EXPECT_EQ(count, 1) << "only the unmarked B trade; the exchange is not compared";
    // A range that marks nothing returns false with a count of zero.
    EXPECT_FALSE(Trades.DeleteScripRange(7, 100, 200, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(Trades.DeleteExchRange('B', 0, 300, count));
    EXPECT_EQ(count, 1) << "scrip 9; scrip 7's B trade was marked already";
    EXPECT_FALSE(Trades.DeleteExchRange('N', 301, 400, count));
    EXPECT_EQ(Trades.RecordCount(), 5) << "nothing leaves the file";
    TTradeHistoryRecord last{};
    // The last trade is the scrip's highest quantity.
    Trades.GetLastTrade(7, last);
    EXPECT_EQ(+last.TotalQty, 30u);
    Trades.DeleteTradeByKey('N', 7, 30);
    last = {};
    Trades.GetLastTrade(7, last);
    EXPECT_EQ(+last.TotalQty, 30u) << "marked ones included";
    // For scrips without trades, GetLastTrade leaves the record as passed, which the TimeNo check
    // shows.
    TTradeHistoryRecord untouched{1, 2.0f, 3, 'x'};
    Trades.GetLastTrade(10, untouched);
    Trades.GetLastTrade(6, untouched);
    EXPECT_EQ(+untouched.TimeNo, 1);
}

TEST_F(TradeTableTest, ScripsWiderThanTheirKeyKeepTheirOwnTrades)
{
    // Eight digits do not fit STR(TokenNo,7): both scrips share one key and their trades
    // interleave by quantity.
    const int32_t a = 12'345'678, b = 23'456'789;
    // A and b both have more digits than the seven the key holds.
    Add('N', a, 'T', 10, 1, 100);
    Add('N', b, 'T', 20, 2, 200);
    Add('N', a, 'T', 30, 3, 300);
    EXPECT_EQ(History(a, 0).size(), 2u);
    ASSERT_EQ(History(b, 0).size(), 1u);
    EXPECT_EQ(+History(b, 0)[0].Trade.TotalQty, 20u);

    int32_t count = 0;
    // Only b's trade is marked, though a's trades share its key.
    EXPECT_TRUE(Trades.DeleteScripRange(b, 0, 999, count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(History(a, 0).size(), 2u);
    EXPECT_TRUE(History(b, 0).empty());
}

TEST_F(TradeTableTest, EverySeekOfAWideScripFindsItsOwnRow)
{
    // Two eight-digit scrips with equal quantities have equal keys; a's rows come first.
    const int32_t a = 12'345'678, b = 23'456'789;
    Add('N', a, 'T', 10, 100, 100, 5);
    Add('N', a, 'T', 20, 200, 200, 6);
    // B's open at quantity 10 has the same key as a's first trade and comes after it.
    Add('N', b, 'O', 10, 300, 300, 7);
    const std::vector<TTrade> aRows = Records(a);
    struct Case {
        const char* what;
        std::function<void()> op;
        std::function<void()> expect; // on b's row
    };
    int32_t oi = -1;
    TTradeHistoryRecord last{};
    // The cases run in order and build on one another: the 'T' put finds the row the open put
    // left, and SetTradeOI the row the 'T' put wrote.
    const Case cases[] = {
        {"GetTradeOI", [&] { EXPECT_TRUE(Trades.GetTradeOI('N', b, 10, oi)); }, [&] { EXPECT_EQ(oi, 7); }},
        {"GetTradeOI of a later quantity", [&] { EXPECT_TRUE(Trades.GetTradeOI('N', b, 15, oi)); },
         [&] { EXPECT_EQ(oi, 7); }},
        {"GetLastTrade", [&] { Trades.GetLastTrade(b, last); }, [&] { EXPECT_EQ(+last.TotalQty, 10u); }},
        {"PutTrade of the open", [&] { Trades.PutTrade('N', b, 500, 'O', 10, 888, ' ', 7); },
         [&] { EXPECT_EQ(Records(b), (std::vector<TTrade>{{'N', 'O', 888, 10, 500, 7}})); }},
        {"PutTrade", [&] { Trades.PutTrade('N', b, 400, 'T', 10, 999, ' ', 7); },
         [&] { EXPECT_EQ(Records(b), (std::vector<TTrade>{{'N', 'T', 999, 10, 400, 7}})); }},
        {"SetTradeOI", [&] { Trades.SetTradeOI('N', b, 10, 77); }, [&] { EXPECT_EQ(Records(b)[0].OI, 77); }},
        {"DeleteTradeByKey", [&] { EXPECT_TRUE(Trades.DeleteTradeByKey('N', b, 10)); },
         [&] { EXPECT_TRUE(History(b, 0).empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.op();
        c.expect();
        // After each operation, a's rows are unchanged.
        EXPECT_EQ(Records(a), aRows);
        EXPECT_EQ(History(a, 0).size(), 2u);
    }
    // No operation appended a record.
    EXPECT_EQ(Trades.RecordCount(), 3);
}

TEST_F(TradeTableTest, ReadByRecordNumberIncludesMarkedTrades)
{
    Add('N', 7, 'T', 10, 1'006'000, 100, 4);
    Trades.DeleteTradeByKey('N', 7, 10);
    char exch = 0, flag = 0;
    int32_t scrip = 0, time = 0, oi = 0;
    int64_t rate = 0;
    uint32_t qty = 0;
    EXPECT_TRUE(Trades.ReadTradeByRecNo(1, exch, scrip, time, flag, rate, qty, oi));
    EXPECT_EQ(rate, 1'006'000);
    EXPECT_EQ(scrip, 7);
    for (int32_t bad : {0, 2, -1})
        EXPECT_FALSE(Trades.ReadTradeByRecNo(bad, exch, scrip, time, flag, rate, qty, oi)) << bad;
}

TEST_F(TradeTableTest, RowsBuiltFromTradesKeepExchangesApart)
{
    TOHLCRowRecord row;
    // Clears the row first, since BuildRowFromTrades builds into the row it is given.
    ClearOHLCRow(row);
    Add('N', 7, 'T', 10, 1'006'000, At(9, 15), 5);
    Trades.BuildRowFromTrades('N', 7, row);
    EXPECT_EQ(+row.AvgRate, 1'006'000) << "100.60, not rounded to 101";
    EXPECT_EQ(+row.LastRate, 1'006'000);
    EXPECT_EQ(+row.Trades, 1);
    EXPECT_EQ(+row.QtyFactor, 1);

    Add('N', 7, 'T', 40, 832'550, At(9, 20), 6);
    // Trades of another exchange, marked trades and other scrips stay out of the rebuilt row.
    Add('B', 7, 'T', 50, 2'000'000, At(9, 25), 7);  // another exchange
    Add('N', 7, 'T', 60, 10, At(9, 30), 8);
    Trades.DeleteTradeByKey('N', 7, 60);              // marked
    Add('N', 8, 'T', 70, 1, At(9, 35));
    ClearOHLCRow(row);
    Trades.BuildRowFromTrades('N', 7, row);
    EXPECT_EQ(+row.Exch, 'N');
    EXPECT_EQ(+row.Scrip, 7);
    EXPECT_EQ(+row.TotalQty, 40u);
    EXPECT_EQ(+row.Trades, 2);
    // The row's time and open interest come from the last live trade, the open from the first.
    EXPECT_EQ(+row.Time, At(9, 20));
    EXPECT_EQ(+row.OpenRate, 1'006'000);
    EXPECT_EQ(+row.HighRate, 1'006'000);
    EXPECT_EQ(+row.LowRate, 832'550);
    EXPECT_EQ(+row.LastRate, 832'550);
    // 10 × 1'006'000 + 30 × 832'550 = 35'036'500, which over 40 gives 875'912.5, stored as 875'912
    // with the half dropped.
    EXPECT_EQ(+row.AvgRate, 875'912) << "(10 x 100.60 + 30 x 83.255) / 40 = 87.59125";
    EXPECT_EQ(+row.OpenInt, 6);
}

TEST_F(TradeTableTest, AClosedTableAnswersWithFailureValues)
{
    Trades.Close();
    // After Close, the appends do nothing, as the count of zero at the end shows.
    Trades.AppendTrade('N', 1, 1, 'T', 1, 1, ' ', 1);
    Trades.PutTrade('N', 1, 1, 'O', 1, 1, ' ', 1);
    int32_t oi = 5, count = 5;
    EXPECT_FALSE(Trades.GetTradeOI('N', 1, 1, oi));
    TMemoryStream s;
    EXPECT_EQ(Trades.ReadTradeHistory('N', 1, 0, s, false), 0);
    EXPECT_FALSE(Trades.DeleteTradeByKey('N', 1, 1));
    EXPECT_FALSE(Trades.DeleteScripRange(1, 0, 9, count));
    EXPECT_FALSE(Trades.DeleteExchRange('N', 0, 9, count));
    TOHLCRowRecord row;
    ClearOHLCRow(row);
    Trades.BuildRowFromTrades('N', 1, row);
    // A closed table leaves the cleared row with no trades.
    EXPECT_EQ(+row.Trades, 0);
    EXPECT_EQ(Trades.RecordCount(), 0);
}
