#include "store/KxKeyDataCBNew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <tuple>

#include "foundation/KxUtilsRegistry.h"
#include "tests/store/KxStoreChain.h"

namespace {

class TickStore : public ::testing::Test {
protected:
    TStoreChain Chain;
    TFormKeyDataCBNew& Store() { return *Chain.KeyData; }
};

} // namespace

TEST_F(TickStore, CountsNewAndChangedRecordsAndNumbersFromTheStartTime)
{
    const int32_t start = DateTimeToEpochSeconds(TestNow());
    EXPECT_EQ(Chain.Mem->CurrentSeqNo, start) << "an empty day table starts at now";
    Store().FrameRefreshMemo.CheckBoxShow = true;
    Store().FrameRefreshMemo.CheckBoxTime = false;

    const TTick2 d = DayRange(10, At(11, 0, 0), 100, 105, 99);
    const TTick2 c = MakeTick('N', 11, 'C', At(11, 0, 0));
    EXPECT_EQ(Chain.Process({d, c}), 2);
    EXPECT_EQ(+Chain.MemRecords().front().Time, +d.Time);
    EXPECT_EQ(Chain.Mem->FirstSeqNo(), start + 1);

    // Two records equal their stored rows in bytes 10 to 23 (time alone does not count).
    TTick2 dLater = d;
    dLater.Time += 30;
    TTick2 cOther = c;
    cOther.Exch = 'N';
    EXPECT_EQ(Chain.Process({dLater, cOther, MakeTick('N', 12, 'P', At(11, 0, 1)),
                             Trade(13, At(11, 0, 1), 50.5f, 100), BestPrices(14, At(11, 0, 1), 9, 10)}),
              3);
    EXPECT_EQ(Store().FrameRefreshMemo.Lines().back(), "3 new");
    EXPECT_EQ(Store().RecordCount(), 5);
    EXPECT_EQ(Chain.Mem->CurrentSeqNo, start + 5);
    EXPECT_EQ(Store().PanelRecords, "5");
}

TEST_F(TickStore, DropsOtherDaysAndWarnsEveryTwentieth)
{
    std::vector<std::pair<std::string, std::string>> warnings;
    Store().OnTickDateWarning = [&](const std::string& m, const std::string& r) { warnings.emplace_back(m, r); };
    const int32_t yesterday = At(11, 0, 0) - 86400;
    std::vector<TTick2> old;
    for (int i = 0; i < 40; ++i)
        old.push_back(Trade(100 + i, yesterday, 10, 5));
    EXPECT_EQ(Chain.Process(old), 0);
    EXPECT_EQ(Store().IgnoredCount, 40);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1].first, "Warning!!! 12:00:00 | Ticks Ignored. TotalCnt: 40");
    EXPECT_EQ(warnings[1].second, "TickDate: 14/03/2024 && System Date: 15/03/2024");

    // Replay keeps last week, never tomorrow.
    Store().ReplayMode = true;
    EXPECT_EQ(Chain.Process({Trade(1, At(11, 0, 0) - 7 * 86400, 10, 5), Trade(2, At(11, 0, 0) + 86400, 10, 5)}), 1);
    EXPECT_EQ(Store().IgnoredCount, 40);
}

TEST_F(TickStore, FillsTradeNumbersFromTheTime)
{
    // Trades without a number, of one scrip, before the session's start and after it: each
    // second's number is its own, so each trade keeps a row of the trade table.
    struct Case { int h, n, s; uint32_t number; };
    const Case cases[] = {{8, 0, 0, 86'406},   {8, 30, 0, 91'806}, {8, 54, 59, 96'303},
                          {8, 55, 0, 96'306}, {8, 55, 1, 96'309}, {9, 15, 0, 99'906}};
    float price = 10;
    for (const Case& c : cases) {
        EXPECT_EQ(Chain.Process({Trade(1, At(c.h, c.n, c.s), price, 0)}), 1);
        const TTick2 stored = Chain.MemRecords().back();
        EXPECT_EQ(Tick2Get<uint32_t>(stored, T2::TTotalQty), c.number) << c.h << ":" << c.n << ":" << c.s;
        EXPECT_EQ(Tick2Int(stored, T2::TLastQty), 0);
        price += 0.5f;
    }
    TMemoryStream s;
    const int32_t n = Chain.Builder->TradeTable.ReadTradeHistory('N', 1, 0, s, false);
    ASSERT_EQ(n, static_cast<int32_t>(std::size(cases)));
    for (int32_t i = 0; i < n; ++i) {
        TTradeHistoryRecord r;
        std::memcpy(&r, s.Memory() + i * sizeof r, sizeof r);
        EXPECT_EQ(r.TotalQty, cases[i].number);
        EXPECT_EQ(r.TimeNo, At(cases[i].h, cases[i].n, cases[i].s));
    }
}

TEST(TickStoreRules, ChangeRules)
{
    struct Case {
        const char* what;
        TTick2 first, second;
        bool ignoreSameLtp;
        bool changed;
    };
    auto flagged = [](TTick2 t, char f) { t.Flag = static_cast<uint8_t>(f); return t; };
    auto x = [](int32_t time, int64_t value) {
        TTick2 t = MakeTick('N', 7, 'X', time);
        Tick2Set<int64_t>(t, T2::XTradedValue, value);
        return t;
    };
    const Case cases[] = {
        {"same trade, same price, other flag", Trade(1, At(12, 0, 0), 10, 500), flagged(Trade(1, At(12, 0, 0), 10, 500), 'B'), false, false},
        {"same trade, other price", Trade(1, At(12, 0, 0), 10, 500), Trade(1, At(12, 0, 0), 10.5f, 500), false, true},
        {"totals 3 s later", x(At(12, 0, 0), 1), x(At(12, 0, 3), 2), false, false},
        {"totals 5 s later", x(At(12, 0, 0), 1), x(At(12, 0, 5), 2), false, true},
        {"quantities only, 2 s later", BestPrices(2, At(12, 0, 0), 9, 10, 100), BestPrices(2, At(12, 0, 2), 9, 10, 200), false, false},
        {"quantities only, 6 s later", BestPrices(2, At(12, 0, 0), 9, 10, 100), BestPrices(2, At(12, 0, 6), 9, 10, 200), false, true},
        {"bid moved, 1 s later", BestPrices(2, At(12, 0, 0), 9, 10), BestPrices(2, At(12, 0, 1), 9.05f, 10), false, true},
        {"same price, same bucket, ignored", Trade(3, At(12, 0, 0), 10, 500), Trade(3, At(12, 0, 2), 10, 510), true, false},
        {"same price, same bucket, kept", Trade(3, At(12, 0, 0), 10, 500), Trade(3, At(12, 0, 2), 10, 510), false, true},
        {"same price, next bucket", Trade(3, At(12, 0, 4), 10, 500), Trade(3, At(12, 0, 6), 10, 510), true, true},
        {"other price, same bucket", Trade(3, At(12, 0, 0), 10, 500), Trade(3, At(12, 0, 2), 10.1f, 510), true, true},
    };
    for (const Case& c : cases) {
        TStoreChain chain;
        chain.KeyData->CheckBoxIgnoreSameLTP = c.ignoreSameLtp;
        ASSERT_EQ(chain.Process({c.first}), 1) << c.what;
        EXPECT_EQ(chain.Process({c.second}), c.changed ? 1 : 0) << c.what;
        EXPECT_EQ(chain.Mem->List().Count(), 1u) << c.what;
    }
    // Another server's store applied these rules against its own latest records: what it
    // numbered is a change here, whatever this store holds; only the same record again is not.
    for (const Case& c : cases) {
        TStoreChain chain;
        chain.KeyData->CheckBoxIgnoreSameLTP = c.ignoreSameLtp;
        ASSERT_EQ(chain.Process({c.first}, TTickOrigin::Server), 1) << c.what;
        EXPECT_EQ(chain.Process({c.second}, TTickOrigin::Server), 1) << c.what;
        EXPECT_EQ(chain.Process({c.second}, TTickOrigin::Server), 0) << c.what << ", again";
    }
}

// The end of a whole reload of the T2 file, for each order of a key's row and the file's
// last record of the key: the newer stands (trades by day, then trade number; other kinds by
// time); at the same trade number or second the file's record stands only when the row's own
// record came before it in the file. A deleted trade stays deleted, and what changes is
// numbered once.
TEST(TickStoreReload, TheNewerOfTheRowAndTheFilesRecordStands)
{
    struct Case {
        const char* what;
        std::vector<TTick2> rows, file;
        bool fileStands;
        // Trades of scrip 7 deleted before the reload and while it runs; replay mode.
        uint32_t deletedBefore = 0, deletedDuring = 0;
        bool replay = false;
    };
    const int32_t yesterday = At(10, 0, 0) - 86400;
    const TTick2 t20 = Trade(7, At(10, 0, 0), 101, 20), t30 = Trade(7, At(10, 0, 5), 102.5f, 30);
    const TTick2 q1 = BestPrices(7, At(10, 0, 0), 100, 101), q2 = BestPrices(7, At(10, 0, 5), 100.5f, 101.5f);
    const TTick2 q1b = BestPrices(7, At(10, 0, 0), 100.25f, 101);
    const Case cases[] = {
        {"a later trade", {t20}, {t20, t30}, true},
        {"a file lacking the later trade", {t20, t30}, {t20}, false},
        {"a higher number at an earlier time", {Trade(7, At(10, 0, 5), 101, 20)}, {Trade(7, At(10, 0, 1), 102, 30)}, true},
        {"a lower number at a later time", {Trade(7, At(10, 0, 1), 101, 30)}, {Trade(7, At(10, 0, 5), 102, 20)}, false},
        {"the same trade at a new price after the row's", {t20}, {t20, Trade(7, At(10, 0, 0), 101.5f, 20)}, true},
        {"the same trade at a new price, the row's not in the file", {t20}, {Trade(7, At(10, 0, 5), 101.5f, 20)}, false},
        {"the same quote again later", {q1}, {BestPrices(7, At(10, 0, 5), 100, 101)}, false},
        {"a later quote", {q1}, {q1, q2}, true},
        {"a file lacking the later quote", {q1, q2}, {q1}, false},
        {"another quote of the row's second after the row's", {q1}, {q1, q1b}, true},
        {"another quote of the row's second, the row's not in the file", {q1}, {q1b}, false},
        {"a later day record", {DayRange(7, At(10, 0, 0), 100, 101, 99)}, {DayRange(7, At(10, 0, 5), 100, 103, 98)}, true},
        {"a key only in the file", {}, {q1}, true},
        {"the row's trade deleted since", {t20, t30}, {t20}, true, 30},
        {"the file's trade deleted while the reload runs", {t20}, {t20, t30}, false, 0, 30},
        {"a row of an earlier day", {Trade(7, yesterday, 99, 500)}, {t20}, true, 0, 0, true},
        {"a file trade of an earlier day", {t20}, {Trade(7, yesterday, 99, 500)}, false, 0, 0, true},
    };
    // A record as the store keeps it.
    const auto kept = [](TTick2 t) {
        if (t.Kind == 'T')
            Tick2Set<int32_t>(t, T2::TLastQty, 0);
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TStoreChain chain;
        TFormKeyDataCBNew& store = *chain.KeyData;
        store.ReplayMode = c.replay;
        for (const TTick2& r : c.rows)
            ASSERT_EQ(chain.Process({r}), 1);
        if (c.deletedBefore) {
            ASSERT_TRUE(chain.Builder->TradeTable.DeleteTradeByKey('N', 7, c.deletedBefore));
        }
        int32_t from = chain.Mem->CurrentSeqNo + 1;

        store.BeginReload();
        TMemoryStream file;
        for (const TTick2& r : c.file)
            Append(file, r);
        store.ReloadTicks(file);
        if (c.deletedDuring) {
            ASSERT_TRUE(chain.Builder->TradeTable.DeleteTradeByKey('N', 7, c.deletedDuring));
        }
        int32_t changed = 0;
        EXPECT_TRUE(store.JudgeReloaded(1, changed));
        store.EndReload();
        EXPECT_EQ(changed, c.fileStands ? 1 : 0);

        const TTick2 want = kept(c.fileStands ? c.file.back() : c.rows.back());
        std::vector<TTick2> rows;
        store.ForEachRow([&](int32_t, const TTick2& r) { rows.push_back(r); });
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::memcmp(&rows[0], &want, sizeof want), 0) << Tick2ToText(rows[0]);
        const std::vector<TTick2> caughtUp = chain.MemRecords();
        ASSERT_EQ(caughtUp.size(), 1u);
        EXPECT_EQ(std::memcmp(&caughtUp[0], &want, sizeof want), 0) << Tick2ToText(caughtUp[0]);
        TMemoryStream numbered;
        chain.Mem->ReadFromSeqNo(from, numbered, 1 << 20, 0);
        EXPECT_EQ(numbered.Size(), c.fileStands ? sizeof(TTick2) : 0u);
    }
}

// The end of a reload judges its keys a slice at a time while live records go on being
// stored: one stored between two slices is later than the file and stays, and a reload ended
// between them judges no more.
TEST_F(TickStore, AReloadJudgesItsKeysInSlicesAndKeepsWhatIsStoredBetween)
{
    ASSERT_EQ(Chain.Process({BestPrices(7, At(10, 0, 0), 100, 101), BestPrices(8, At(10, 0, 0), 50, 51),
                             BestPrices(9, At(10, 0, 0), 60, 61)}),
              3);
    const TTick2 live8 = BestPrices(8, At(10, 0, 3), 50.25f, 51);
    TMemoryStream file;
    for (int32_t scrip : {7, 8, 9})
        Append(file, BestPrices(scrip, At(10, 0, 5), 1, 2));
    Store().BeginReload();
    Store().ReloadTicks(file);
    int32_t changed = 0;
    EXPECT_FALSE(Store().JudgeReloaded(1, changed));
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(Chain.Process({live8}), 1);
    EXPECT_FALSE(Store().JudgeReloaded(1, changed));
    EXPECT_EQ(changed, 1) << "the record stored since stays";
    Store().EndReload();

    std::vector<TTick2> rows;
    Store().ForEachRow([&](int32_t, const TTick2& r) { rows.push_back(r); });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Tick2Single(rows[0], T2::LBidPrice), 1.0f);
    EXPECT_EQ(std::memcmp(&rows[1], &live8, sizeof live8), 0) << Tick2ToText(rows[1]);
    EXPECT_EQ(Tick2Single(rows[2], T2::LBidPrice), 60.0f) << "not judged";
}

TEST_F(TickStore, TradePriceRuleAndExchangeSwitches)
{
    Store().OnGetScripSeries = [](char exch, int32_t scrip) -> std::string {
        return exch == 'F' && scrip == 501 ? "FUTCN" : exch == 'F' ? "FUTIDX" : "";
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Chain.Process({Trade(501, At(11, 0, 0), 0, 10, 'T', 'F'),   // spread at 0: kept
                             Trade(501, At(11, 0, 1), -2.5f, 20, 'T', 'F'), // spread below 0: kept
                             Trade(502, At(11, 0, 0), 0, 10, 'T', 'F'),
                             Trade(503, At(11, 0, 0), -1, 10),
                             Trade(504, At(11, 0, 0), nan, 10)}),
              2);

    TTick2 sensex = Trade(13456, At(11, 0, 0), 60000, 1, 'T', 'R');
    EXPECT_EQ(Chain.Process({sensex, Trade(9, At(11, 0, 0), 5, 1, 'T', 'Q')}), 1) << "letter without a switch dropped";
    Store().CheckBoxSendNFO = false;
    sensex.Time += 10;
    Tick2Set<float>(sensex, T2::TPrice, 60001);
    EXPECT_EQ(Chain.Process({sensex}), 0);
    Store().CheckBoxSendBSE = false;
    EXPECT_EQ(Chain.Process({Trade(20, At(11, 0, 0), 5, 1, 'T', 'B')}), 0);
}

// A correction a client sends, or one in another server's stream, is numbered as a trade and
// so sent once: the day table's row and the catch-up hold it, beside the trade in the trade
// table. An open trade a client sends goes out once too, unnumbered, as a built one.
TEST_F(TickStore, AClientsCorrectionAndOpenTradeGoOutOnce)
{
    int32_t scrip = 30;
    for (const TTickOrigin origin : {TTickOrigin::Outside, TTickOrigin::Server}) {
        SCOPED_TRACE(origin == TTickOrigin::Outside ? "from a client" : "from another server");
        ASSERT_EQ(Chain.Process({Trade(scrip, At(10, 0, 0), 70, 10, 'B')}, origin), 1);
        const int32_t before = Chain.Mem->CurrentSeqNo;
        EXPECT_EQ(Chain.Process({Trade(scrip, At(10, 0, 1), 69.5f, 10, 'C')}, origin), 1);
        EXPECT_EQ(Chain.Builder->PendingTicks.Size(), 0u) << "numbered, so not among the first records too";
        EXPECT_EQ(Chain.Mem->CurrentSeqNo, before + 1);
        std::vector<std::pair<char, float>> rows;
        for (const TTick2& t : Chain.MemRecords())
            if (t.ScripNo == scrip)
                rows.emplace_back(static_cast<char>(t.Flag), Tick2Single(t, T2::TPrice));
        EXPECT_EQ(rows, (std::vector<std::pair<char, float>>{{'C', 69.5f}})) << "the row holds the correction";
        TMemoryStream history;
        ASSERT_EQ(Chain.Builder->TradeTable.ReadTradeHistory('N', scrip, 0, history, false), 2);
        TTradeHistoryRecord h[2];
        std::memcpy(h, history.Memory(), sizeof h);
        EXPECT_EQ(+h[0].BuySell, 'B');
        EXPECT_EQ(+h[1].BuySell, 'C');
        EXPECT_EQ(+h[1].Rate, 69.5f);
        // One at the price it corrects is stored all the same; the same one again is not.
        ASSERT_EQ(Chain.Process({Trade(scrip + 1, At(10, 0, 0), 70, 5, 'B')}, origin), 1);
        EXPECT_EQ(Chain.Process({Trade(scrip + 1, At(10, 0, 1), 70, 5, 'C')}, origin), 1);
        EXPECT_EQ(Chain.Process({Trade(scrip + 1, At(10, 0, 2), 70, 5, 'C')}, origin), 0);

        EXPECT_EQ(Chain.Process({Trade(scrip + 2, At(9, 15, 0), 101.5f, 100, 'O')}, origin), 0);
        const std::vector<TTick2> pending = TicksOf(std::string(Chain.Builder->PendingTicks.View()));
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(+pending[0].Flag, 'O');
        TTradeHistoryRecord last{};
        Chain.Builder->TradeTable.GetLastTrade(scrip + 2, last);
        EXPECT_EQ(+last.TotalQty, 100u);
        Chain.Builder->PendingTicks.Clear();
        scrip += 3;
    }
}

TEST_F(TickStore, AnotherServersBuiltTradesGoOutOnceAndItsDayRecordsMakeNone)
{
    Chain.Builder->MakeHighLowRecords = true;
    // Another server's broadcast: the open and high trades its builder made from the day
    // record, then its stored best prices, trade (a buy, by the prices it had then) and the
    // day record itself.
    const std::vector<TTick2> relayed = {Trade(30, At(9, 15, 0), 101, 1, 'O'), Trade(30, At(9, 15, 2), 104, 99, 'H'),
                                         BestPrices(30, At(9, 15, 3), 101.9f, 104), Trade(30, At(9, 15, 3), 102, 100, 'B'),
                                         DayRange(30, At(9, 15, 3), 101, 104, 99)};
    EXPECT_EQ(Chain.Process(relayed, TTickOrigin::Server), 3) << "the prices, the trade and the day record are numbered";

    // The built trades go out once, with the next broadcast, as they came; none is made here.
    const auto pending = TicksOf(std::string(Chain.Builder->PendingTicks.View()));
    ASSERT_EQ(pending.size(), 2u);
    for (size_t i = 0; i < pending.size(); ++i) {
        EXPECT_EQ(+pending[i].Flag, +relayed[i].Flag);
        EXPECT_EQ(Tick2Get<uint32_t>(pending[i], T2::TTotalQty), Tick2Get<uint32_t>(relayed[i], T2::TTotalQty));
    }
    std::string kinds;
    for (const TTick2& t : Chain.MemRecords()) {
        kinds += static_cast<char>(t.Kind);
        if (t.Kind == 'T') {
            EXPECT_EQ(+t.Flag, 'B') << "the side its server gave it";
        }
    }
    EXPECT_EQ(kinds, "1TD") << "the built trades carry no number";

    // They are the scrip's trades all the same.
    TMemoryStream s;
    EXPECT_EQ(Chain.Builder->TradeTable.ReadTradeHistory('N', 30, 0, s, false), 3);
    bool found = false;
    TOHLCRowRecord row;
    Chain.Builder->OHLCTable.GetRow('N', 30, found, row);
    EXPECT_EQ(+row.OpenRate, 1'010'000);
    EXPECT_EQ(+row.HighRate, 1'040'000);
    EXPECT_EQ(+row.LastRate, 1'020'000);
}

TEST_F(TickStore, AnotherServersDayRecordsWithoutItsBuiltTradesMoveTheRowsRange)
{
    // Another server's catch-up (after a late start or a cut) brings a scrip's latest trade
    // and day record, never the trades its builder made: the trade starts the row without
    // open, high or low, and no trade is made here. The range moves only with the switch on,
    // as the trades made from the record would have moved it.
    for (const bool makeHighLow : {true, false}) {
        SCOPED_TRACE(makeHighLow);
        Chain.Builder->MakeHighLowRecords = makeHighLow;
        const int32_t scrip = makeHighLow ? 30 : 31;
        auto expectRange = [&](int64_t open, int64_t high, int64_t low) {
            bool found = false;
            TOHLCRowRecord row;
            Chain.Builder->OHLCTable.GetRow('N', scrip, found, row);
            EXPECT_EQ(+row.OpenRate, open);
            EXPECT_EQ(+row.HighRate, makeHighLow ? high : 0);
            EXPECT_EQ(+row.LowRate, makeHighLow ? low : 0);
        };
        Chain.Process({Trade(scrip, At(9, 15, 3), 102, 100, 'B'), DayRange(scrip, At(9, 15, 3), 101, 104, 99)},
                      TTickOrigin::Server);
        expectRange(1'010'000, 1'040'000, 990'000);
        // Meanwhile a new high and a new low; then a narrower record moves nothing.
        Chain.Process({Trade(scrip, At(9, 20, 0), 106, 300, 'S'), DayRange(scrip, At(9, 20, 0), 101, 107, 98)},
                      TTickOrigin::Server);
        expectRange(1'010'000, 1'070'000, 980'000);
        Chain.Process({DayRange(scrip, At(9, 21, 0), 101, 105, 100)}, TTickOrigin::Server);
        expectRange(1'010'000, 1'070'000, 980'000);

        EXPECT_EQ(Chain.Builder->PendingTicks.Size(), 0u);
        TMemoryStream s;
        EXPECT_EQ(Chain.Builder->TradeTable.ReadTradeHistory('N', scrip, 0, s, false), 2);
    }
}

// A server that starts late gets from the other one's catch-up only the latest record of each
// key, in that server's numbering order, and none of the trades its builder made: its OHLC
// rows end as that server's all the same.
TEST(TickStoreRelay, RowsCaughtUpFromAnotherServerAreItsRows)
{
    struct Case {
        const char* what;
        int32_t scrip;
        std::vector<TTick2> feed;
    };
    const Case cases[] = {
        {"an index whose unknown low comes as its last price, which rises", 50,
         {Trade(50, At(9, 15, 1), 35000, 100), DayRange(50, At(9, 15, 1), 34500, 36000, 35000),
          Trade(50, At(9, 15, 6), 35005, 200), DayRange(50, At(9, 15, 6), 34500, 36000, 35005)}},
        {"a later day record back in the range before a move", 51,
         {Trade(51, At(9, 15, 1), 102, 100), DayRange(51, At(9, 15, 1), 101, 105, 99),
          Trade(51, At(9, 16, 0), 106, 200), DayRange(51, At(9, 16, 0), 101, 108, 95),
          Trade(51, At(9, 17, 0), 103, 300), DayRange(51, At(9, 17, 0), 101, 105, 99)}},
        {"an open below the low, refused, and a later trade: the day record comes first", 52,
         {Trade(52, At(9, 15, 1), 35000, 100), DayRange(52, At(9, 15, 1), 34500, 36000, 35000),
          Trade(52, At(9, 15, 6), 35000, 200)}},
        {"a row the day record started, its open 0 taken as its low", 53,
         {DayRange(53, At(9, 15, 1), 0, 105, 100), Trade(53, At(9, 15, 2), 103, 100)}},
    };
    using TRow = std::tuple<int64_t, int64_t, int64_t, int64_t, uint32_t>; // open, high, low, last, total
    auto rowOf = [](TStoreChain& chain, int32_t scrip) {
        bool found = false;
        TOHLCRowRecord r;
        chain.Builder->OHLCTable.GetRow('N', scrip, found, r);
        EXPECT_TRUE(found) << scrip;
        return TRow{+r.OpenRate, +r.HighRate, +r.LowRate, +r.LastRate, +r.TotalQty};
    };

    std::vector<TTick2> catchUp;
    std::map<int32_t, TRow> atA;
    {
        TStoreChain a;
        a.Builder->MakeHighLowRecords = true;
        for (const Case& c : cases)
            for (const TTick2& t : c.feed)
                a.Process({t});
        catchUp = a.MemRecords();
        for (const Case& c : cases)
            atA[c.scrip] = rowOf(a, c.scrip);
    }
    TStoreChain b;
    b.Builder->MakeHighLowRecords = true;
    b.Process(catchUp, TTickOrigin::Server);
    for (const Case& c : cases)
        EXPECT_EQ(rowOf(b, c.scrip), atA[c.scrip]) << c.what;
}

TEST_F(TickStore, BadInputNeverCorruptsAStoredRow)
{
    ASSERT_EQ(Chain.Process({Trade(40, At(11, 0, 0), 10, 100)}), 1);
    auto rows = [this] {
        std::vector<std::string> out;
        Store().ForEachRow([&out](int32_t seqNo, const TTick2& r) {
            out.push_back(std::to_string(seqNo) + std::string(reinterpret_cast<const char*>(&r), sizeof r));
        });
        return out;
    };
    const auto before = rows();

    // Garbage records, times far off, a huge price, and a stream cut inside a record.
    TMemoryStream s;
    for (int i = 0; i < 64; ++i) {
        TTick2 t;
        auto* b = reinterpret_cast<uint8_t*>(&t);
        for (size_t k = 0; k < sizeof t; ++k)
            b[k] = static_cast<uint8_t>(i * 37 + k * 11);
        Append(s, t);
    }
    Append(s, Trade(41, std::numeric_limits<int32_t>::max(), 10, 1));
    Append(s, Trade(42, std::numeric_limits<int32_t>::min(), 10, 1));
    Append(s, Trade(43, At(11, 0, 0), 3.0e38f, 1));
    Append(s, MakeTick('N', 44, '\xff', At(11, 0, 0)));
    s.Write("tail", 4);
    int32_t count = -1;
    Store().ProcessTicks("bad", s, count, TTickOrigin::Outside);
    EXPECT_EQ(count, 2) << "the huge trade and the unknown kind";

    const auto after = rows();
    ASSERT_EQ(after.size(), before.size() + 2);
    for (const std::string& row : before)
        EXPECT_NE(std::find(after.begin(), after.end(), row), after.end()) << "a stored row changed";
}

TEST_F(TickStore, RestartContinuesTheNumbersAndReadReplacesTheList)
{
    ASSERT_EQ(Chain.Process({Trade(1, At(11, 0, 0), 10, 5), Trade(2, At(11, 0, 0), 10, 5),
                             Trade(1, At(11, 0, 1), 11, 6)}),
              3);
    const int32_t last = Chain.Mem->CurrentSeqNo;
    Chain.Close();
    Chain.Open();
    EXPECT_EQ(Chain.Mem->CurrentSeqNo, last);
    EXPECT_EQ(Chain.Mem->List().Count(), 2u);
    EXPECT_EQ(Chain.Mem->LastSeqNo(), last);

    Chain.Mem->ButtonReadClick();
    EXPECT_EQ(Chain.Mem->List().Count(), 2u) << "a reload, not a second copy";
    ASSERT_EQ(Chain.Process({Trade(2, At(11, 0, 5), 12, 9)}), 1);
    EXPECT_EQ(Chain.Mem->LastSeqNo(), last + 1);
    EXPECT_EQ(Chain.Mem->List().Count(), 2u);
}

TEST_F(TickStore, TheDayTablesKeepTheirIndexFilesAndRebuildALostOne)
{
    ASSERT_EQ(Chain.Process({Trade(1, At(11, 0, 0), 10, 5), Trade(2, At(11, 0, 0), 10, 5)}), 2);
    Chain.Close();
    for (const char* file : {"RTData.cdx", "TradesV3.cdx", "OHLCV6.cdx"})
        EXPECT_TRUE(std::filesystem::exists(Chain.DayFolder() + file)) << file;
    std::filesystem::remove(Chain.DayFolder() + "RTData.cdx");
    std::filesystem::remove(Chain.DayFolder() + "TradesV3.cdx");
    Chain.Open();
    const auto logged = [](const TFrameMemo& memo, const std::string& text) {
        return std::any_of(memo.Lines().begin(), memo.Lines().end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged(Store().FrameMemo, "RTData.dbf: index file missing, rebuilt from the records"));
    EXPECT_TRUE(logged(Chain.Builder->FrameMemo, "TradesV3.dbf: index file missing, rebuilt from the records"));
    EXPECT_EQ(Chain.Process({Trade(1, At(11, 0, 0), 10, 5)}), 0) << "found through the rebuilt tag, unchanged";
}

TEST_F(TickStore, SwitchesAreSettings)
{
    Store().CheckBoxSendMCX = false;
    Store().CheckBoxIgnoreSameLTP = true;
    Store().SaveSettings();
    EXPECT_EQ(ReadUserInt("RTSendM", 1), 0);
    EXPECT_EQ(ReadUserInt("IgnoreSameLTP", 0), 1);
    WriteUserInt("RTSendX", 0);
    Store().LoadSettings();
    EXPECT_FALSE(Store().CheckBoxSendNCX);
    EXPECT_FALSE(Store().CheckBoxSendMCX);

    Store().ShowForexESignal(false);
    EXPECT_FALSE(Store().CheckBoxSendForex);
    EXPECT_FALSE(Store().CheckBoxSendESignal);
}

TEST(TickStoreOpen, AFailedOpenEndsStartUpWithThePathAndReason)
{
    TTestVolume volume;
    FixedClock clock(TestNow());
    SetCurrentClock(&clock);
    // A folder where the table should be.
    const std::string table = volume.Folder() / "VarnholtSoftware/Data/ServerData/240315/RTData.dbf";
    std::filesystem::create_directories(table);
    TDataModuleCodeBase module;
    try {
        TFormKeyDataCBNew store(module);
        ADD_FAILURE() << "opened";
    } catch (const EDayTableOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(table), std::string::npos) << e.what();
    }
    SetCurrentClock(nullptr);
}

// A correction is the later record of its trade number: its trade coming again, or only after
// it, takes neither the day table's row nor the trade table back to the uncorrected price.
TEST_F(TickStore, ATradeAfterItsCorrectionLeavesTheCorrection)
{
    struct Case {
        const char* what;
        std::vector<TTick2> ticks;
        bool rowHoldsTheCorrection; // else a later trade is the row's
    };
    const Case cases[] = {
        {"the trade again after its correction",
         {Trade(40, At(10, 0, 0), 70, 10), Trade(40, At(10, 0, 1), 69.5f, 10, 'C'), Trade(40, At(10, 0, 2), 70, 10)},
         true},
        {"the correction before its trade", {Trade(41, At(10, 0, 0), 69.5f, 10, 'C'), Trade(41, At(10, 0, 1), 70, 10)},
         true},
        {"the correction before its trade, a later trade between",
         {Trade(42, At(10, 0, 0), 69.5f, 10, 'C'), Trade(42, At(10, 0, 1), 71, 20), Trade(42, At(10, 0, 2), 70, 10)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t scrip = c.ticks[0].ScripNo;
        for (size_t i = 0; i + 1 < c.ticks.size(); ++i)
            ASSERT_EQ(Chain.Process({c.ticks[i]}), 1);
        const int32_t before = Chain.Mem->CurrentSeqNo;
        const int32_t stored = Chain.Process({c.ticks.back()});
        if (c.rowHoldsTheCorrection) {
            EXPECT_EQ(stored, 0);
            EXPECT_EQ(Chain.Mem->CurrentSeqNo, before) << "nothing numbered, nothing sent";
        }

        TMemoryStream history;
        const int32_t n = Chain.Builder->TradeTable.ReadTradeHistory('N', scrip, 0, history, false);
        std::vector<std::tuple<char, float>> ten;
        for (int32_t i = 0; i < n; ++i) {
            TTradeHistoryRecord h{};
            std::memcpy(&h, history.Memory() + i * sizeof h, sizeof h);
            if (h.TotalQty == 10)
                ten.emplace_back(h.BuySell, h.Rate);
        }
        ASSERT_FALSE(ten.empty());
        EXPECT_EQ(ten.back(), std::make_tuple('C', 69.5f)) << "the trade table's last record of #10";
        if (c.rowHoldsTheCorrection) {
            for (const TTick2& t : Chain.MemRecords()) {
                if (t.ScripNo == scrip) {
                    EXPECT_EQ(std::make_pair(static_cast<char>(t.Flag), Tick2Single(t, T2::TPrice)),
                              std::make_pair('C', 69.5f))
                        << "the day table's row";
                }
            }
            TOHLCRowRecord row{};
            bool found = false;
            Chain.Builder->OHLCTable.GetRow('N', scrip, found, row);
            EXPECT_EQ(+row.LastRate, 695'000);
        }
    }
}
