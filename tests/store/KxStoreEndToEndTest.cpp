// One batch through the whole tick store chain: what ProcessTicks counts, and what lands in
// RTData.dbf, the memory store, TradesV3, OHLCV6 and the day's T2 file.
#include <gtest/gtest.h>

#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "foundation/KxUtilsFormat.h"
#include "platform/xbase/XbTable.h"
#include "tests/store/KxStoreChain.h"

TEST(StoreEndToEnd, ABatchReachesEveryStore)
{
    TStoreChain chain;
    TTick2 depth = MakeTick('N', 12, 'Q', At(10, 0, 0));
    Tick2Set<uint8_t>(depth, T2::QSide, 'B');
    Tick2Set<uint8_t>(depth, T2::QLevel, 2);
    Tick2Set<float>(depth, T2::QPrice, 49.5f);
    TTick2 oi = MakeTick('N', 11, 'I', At(10, 0, 2));
    Tick2Set<int32_t>(oi, T2::IOI, 900);
    const TTick2 t1 = Trade(11, At(10, 0, 0), 100.25f, 500);
    const std::vector<TTick2> batch = {
        DayRange(11, At(10, 0, 0), 100, 101, 99),
        t1,
        Trade(11, At(10, 0, 1), 100.5f, 700),
        t1,                                  // the first trade again: same key, older, changed
        BestPrices(11, At(10, 0, 1), 100.2f, 100.3f),
        depth,
        Trade(12, At(10, 0, 2), 50, 40),
        oi,
        Trade(13, At(10, 0, 2), 0, 10),       // price 0: dropped
        Trade(14, At(10, 0, 2) - 86400, 5, 1), // yesterday: dropped
    };
    const int32_t first = chain.Mem->CurrentSeqNo + 1;
    EXPECT_EQ(chain.Process(batch), 8);

    // RTData.dbf: one row per key, its last record and number, read back from the file.
    chain.Close();
    {
        TXbEngine engine;
        TXbTable table(engine);
        ASSERT_TRUE(table.Open(chain.DayFolder() + "RTData.dbf")) << table.Error();
        std::map<std::string, std::pair<int32_t, std::string>> rows;
        for (table.Top(); !table.Eof(); table.Skip(1))
            rows[std::string(table.Field("Key").Bytes())] = {table.Field("SeqNo").AsInt(),
                                                              std::string(table.Field("Data").Bytes())};
        EXPECT_EQ(rows.size(), 6u); // D, T, Q1 and I of scrip 11, B2 and T of scrip 12
        const std::string key1T = std::string("\0\0\0\x0bT ", 6);
        ASSERT_TRUE(rows.count(key1T));
        EXPECT_EQ(rows[key1T].first, first + 3);
        TTick2 stored;
        std::memcpy(&stored, rows[key1T].second.data(), sizeof stored);
        EXPECT_EQ(Tick2Get<uint32_t>(stored, T2::TTotalQty), 500u);
        EXPECT_EQ(Tick2Int(stored, T2::TLastQty), 0) << "the store clears the last quantity";
    }
    chain.Open();

    // Memory store, reloaded from the table: the newest record per key in sequence order;
    // the depth level 2 is held but not broadcast.
    EXPECT_EQ(chain.Mem->List().Count(), 6u);
    const auto mem = chain.MemRecords();
    ASSERT_EQ(mem.size(), 5u);
    EXPECT_EQ(+mem.front().Kind, 'D');
    EXPECT_EQ(+mem.back().Kind, 'I');
    EXPECT_EQ(chain.Mem->FirstSeqNo(), first);
    EXPECT_EQ(chain.Mem->LastSeqNo(), first + 7);

    // TradesV3: both trades of scrip 11 in total-quantity order, and the one of scrip 12.
    TMemoryStream s;
    ASSERT_EQ(chain.Builder->TradeTable.ReadTradeHistory('N', 11, 0, s, true), 2);
    TTradeHistoryOIRecord trades[2];
    std::memcpy(trades, s.Memory(), sizeof trades);
    EXPECT_EQ(+trades[0].Trade.TotalQty, 500u);
    EXPECT_EQ(+trades[1].Trade.TotalQty, 700u);
    EXPECT_FLOAT_EQ(+trades[1].Trade.Rate, 100.5f);
    EXPECT_EQ(+trades[1].OpenInt, 900) << "the open-interest tick marks the last trade";
    EXPECT_EQ(chain.Builder->TradeTable.ReadTradeHistory('N', 12, 0, s, false), 1);

    // OHLCV6: last rate and volume from the trades, best prices from the '1' record.
    bool found = false;
    TOHLCRowRecord row;
    chain.Builder->OHLCTable.GetRow('N', 11, found, row);
    ASSERT_TRUE(found);
    EXPECT_EQ(+row.LastRate, 1'005'000);
    EXPECT_EQ(+row.TotalQty, 700u);
    EXPECT_EQ(+row.BidRate, 1'002'000);
    EXPECT_EQ(+row.OfferRate, 1'003'000);
    EXPECT_EQ(+row.OpenInt, 900);
    chain.Builder->OHLCTable.GetRow('N', 12, found, row);
    ASSERT_TRUE(found);
    EXPECT_EQ(+row.BidRate, 495'000);

    // The T2 file: every stored record, in order, as the builder applied it.
    const auto t2 = TicksOf(chain.Folder().Read("VarnholtSoftware/Data/ServerData/240315/20240315.t2"));
    ASSERT_EQ(t2.size(), 8u);
    EXPECT_EQ(+t2[0].Kind, 'D');
    EXPECT_EQ(+t2[3].Kind, 'T');
    EXPECT_EQ(Tick2Get<uint32_t>(t2[3], T2::TTotalQty), 500u);
    EXPECT_EQ(+t2[7].Kind, 'I');
}

// The rule the broadcast stands on: once ProcessTicks returns, every record it stored is in
// the day's files, so a process that dies right then (no close, no destructor) loses none.
TEST(StoreEndToEnd, ABatchIsInTheFilesWhenProcessTicksReturns)
{
    TStoreChain chain;
    const std::vector<TTick2> batch = {
        Trade(11, At(10, 0, 0), 100.25f, 500), Trade(11, At(10, 0, 1), 100.5f, 700),
        Trade(12, At(10, 0, 2), 50, 40),       BestPrices(11, At(10, 0, 1), 100.2f, 100.3f),
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(chain.Process(batch) == 4 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's own copy of the chain lets the files go; it wrote nothing.
    chain.Close();

    const auto rows = [&](const std::string& name) {
        TXbEngine engine;
        engine.Settings.ReadOnly = true;
        TXbTable table(engine);
        EXPECT_TRUE(table.Open(chain.DayFolder() + name)) << table.Error();
        EXPECT_TRUE(table.Repairs().empty()) << name << ": " << table.Repairs();
        return table.RecordCount();
    };
    EXPECT_EQ(rows("RTData.dbf"), 3u);
    EXPECT_EQ(rows("TradesV3.dbf"), 3u);
    EXPECT_EQ(rows("OHLCV6.dbf"), 2u);
    EXPECT_EQ(TicksOf(chain.Folder().Read("VarnholtSoftware/Data/ServerData/240315/20240315.t2")).size(), 4u);
}

// A day table whose header was damaged (here the header length, one record on but still
// inside the file) is refused at the start, naming the file and the check, and none of its
// bytes change: opened, its records would be read a record off their places, the last one
// cut away, and new ones written behind them.
TEST(StoreEndToEnd, ADamagedDayTableEndsTheStartAndIsLeftAsItWas)
{
    TStoreChain chain;
    EXPECT_EQ(chain.Process({Trade(11, At(10, 0, 0), 100.25f, 500), Trade(12, At(10, 0, 1), 50, 40)}), 2);
    chain.Close();
    for (const std::string name : {"RTData.dbf", "TradesV3.dbf", "OHLCV6.dbf"}) {
        SCOPED_TRACE(name);
        const std::string inVolume = "VarnholtSoftware/Data/ServerData/240315/" + name;
        const std::string good = chain.Folder().Read(inVolume);
        const auto word = [&](size_t at) { return static_cast<uint8_t>(good[at]) | static_cast<uint8_t>(good[at + 1]) << 8; };
        const unsigned headerLength = word(8);
        const unsigned wrong = headerLength + word(10);
        std::string damaged = good;
        damaged[8] = static_cast<char>(wrong);
        damaged[9] = static_cast<char>(wrong >> 8);
        chain.Folder().Write(inVolume, damaged);

        try {
            chain.Open();
            ADD_FAILURE() << "opened";
        } catch (const EDayTableOpenError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(chain.DayFolder() + name), std::string::npos) << what;
            EXPECT_NE(what.find(Format("header length %u is not %u", wrong, headerLength)),
                      std::string::npos)
                << what;
        }
        chain.Close();
        EXPECT_EQ(chain.Folder().Read(inVolume), damaged);
        chain.Folder().Write(inVolume, good);
    }
}
