/*
 * These tests drive the OHLC day table held by DayTablesTest through trades, best bid and offer
 * updates, field codes, upserts and rebuilds. Row reads each result back with GetRow and fails the
 * test if the scrip has no row. Rates are scaled integers; for example 832,525 stands for 83.2525.
 * Most calls create the row when it is missing and otherwise update it according to its time and
 * volume.
 */
#include "store/KxOHLTableCBv5.h"

#include <gtest/gtest.h>

#include "tests/store/KxStoreTables.h"

class OHLCTableTest : public DayTablesTest {
protected:
    // GetRow is given ' ' for the exchange. In these tests it finds rows stored under 'N', 'B',
    // 'M' and 'Z' alike.
    TOHLCRowRecord Row(int32_t scrip)
    {
        bool found = false;
        TOHLCRowRecord row;
        OHLC.GetRow(' ', scrip, found, row);
        EXPECT_TRUE(found) << scrip;
        return row;
    }
};

TEST_F(OHLCTableTest, ANewRowFromATradeTakesTheRatesItsFlagAllows)
{
    struct Case {
        char flag;
        int64_t open, high, low;
    };
    // On a new row, 'O' sets open, high and low, 'H' sets only the high, 'L' sets only the low,
    // and 'T' sets none of them.
    const Case cases[] = {{'O', 500, 500, 500}, {'H', 0, 500, 0}, {'L', 0, 0, 500}, {'T', 0, 0, 0}};
    int32_t scrip = 100;
    for (const Case& c : cases) {
        // The final true goes with the OpenQty of 10 checked below. The international call passes
        // false and gets an OpenQty of 0.
        OHLC.UpdateFromTrade('N', ++scrip, 77, 10, 500, c.flag, 3, true);
        const TOHLCRowRecord r = Row(scrip);
        EXPECT_EQ(+r.Exch, 'N');
        EXPECT_EQ(+r.Time, 77);
        EXPECT_EQ(+r.OpenRate, c.open) << c.flag;
        EXPECT_EQ(+r.HighRate, c.high) << c.flag;
        EXPECT_EQ(+r.LowRate, c.low) << c.flag;
        EXPECT_EQ(+r.LastRate, 500);
        EXPECT_EQ(+r.TotalQty, 10u);
        EXPECT_EQ(+r.Trades, 1);
        EXPECT_EQ(+r.OpenInt, 3);
        EXPECT_EQ(+r.OpenQty, 10);
        EXPECT_EQ(+r.PCloseRate, 0);
    }
    OHLC.InternationalData = true;
    OHLC.UpdateFromTrade('N', 200, 77, 10, 500, 'T', 3, false);
    EXPECT_EQ(+Row(200).OpenRate, 500) << "international data moves them for every trade";
    EXPECT_EQ(+Row(200).OpenQty, 0);
}

TEST_F(OHLCTableTest, DomesticTradesMoveLastVolumeAndAverage)
{
    OHLC.UpdateFromTrade('N', 7, At(9, 15), 100, 832'500, 'T', 1, false);
    // A later ordinary trade: last, volume, average and count move; open, high, low stay 0.
    OHLC.UpdateFromTrade('N', 7, At(9, 16), 200, 832'550, 'T', 2, false);
    TOHLCRowRecord r = Row(7);
    EXPECT_EQ(+r.OpenRate, 0);
    EXPECT_EQ(+r.HighRate, 0);
    EXPECT_EQ(+r.LowRate, 0);
    EXPECT_EQ(+r.LastRate, 832'550);
    EXPECT_EQ(+r.TotalQty, 200u);
    EXPECT_EQ(+r.Trades, 2);
    EXPECT_EQ(+r.OpenInt, 2);
    EXPECT_EQ(+r.Time, At(9, 16));
    int64_t avg = 0;
    OHLC.GetField("AR", avg);
    EXPECT_EQ(avg, 832'525) << "83.2525 kept to 1/10,000";

    // An older trade (below the row's volume): only the high and low of its flag, and the
    // open interest when its time is not older.
    OHLC.UpdateFromTrade('N', 7, At(9, 17), 150, 900'000, 'H', 5, false);
    r = Row(7);
    EXPECT_EQ(+r.HighRate, 900'000);
    EXPECT_EQ(+r.LastRate, 832'550);
    EXPECT_EQ(+r.TotalQty, 200u);
    EXPECT_EQ(+r.Trades, 2);
    EXPECT_EQ(+r.OpenInt, 5);
    // The time 9:00 is before the row's 9:16, so the low applies but the open interest and the
    // time stay.
    OHLC.UpdateFromTrade('N', 7, At(9, 0), 150, 800'000, 'L', 6, false);
    EXPECT_EQ(+Row(7).LowRate, 800'000);
    EXPECT_EQ(+Row(7).OpenInt, 5) << "an older time keeps the open interest";
    EXPECT_EQ(+Row(7).Time, At(9, 16));

    // The row's own volume: last and time move, the count does not, the average is redone.
    OHLC.UpdateFromTrade('N', 7, At(9, 18), 200, 832'600, 'O', 5, true);
    r = Row(7);
    EXPECT_EQ(+r.LastRate, 832'600);
    EXPECT_EQ(+r.Time, At(9, 18));
    EXPECT_EQ(+r.Trades, 2);
    EXPECT_EQ(+r.OpenRate, 832'600);
    EXPECT_EQ(+r.OpenQty, 200);

    // Volumes above 2^31 still compare as later, and the products do not overflow.
    OHLC.UpdateFromTrade('N', 7, At(9, 19), 4'000'000'000u, 9'000'000'000'000LL, 'T', 5, false);
    r = Row(7);
    EXPECT_EQ(+r.TotalQty, 4'000'000'000u);
    EXPECT_EQ(+r.Trades, 3);
    OHLC.GetField("AR", avg);
    // The expected value combines the old 200 at average 832,525 with the added 3,999,999,800 at
    // the new rate. Since the new volume dominates, the average lies near 9,000,000,000,000.
    EXPECT_EQ(avg, AverageRate(200, 832'525, 3'999'999'800u, 9'000'000'000'000LL, 4'000'000'000u));
    EXPECT_GT(avg, 8'999'999'000'000LL);
}

TEST_F(OHLCTableTest, InternationalTradesReportNewHighsAndLows)
{
    bool high = true, low = true;
    // high and low are outputs written on every call. The first trade sets the open and the
    // average and reports neither a new high nor a new low.
    OHLC.UpdateFromTradeIntl('Z', 9, 10, 1, 500, 0, false, high, low);
    EXPECT_FALSE(high);
    EXPECT_FALSE(low);
    EXPECT_EQ(+Row(9).OpenRate, 500);
    EXPECT_EQ(+Row(9).AvgRate, 500);
    OHLC.UpdateFromTradeIntl('Z', 9, 11, 2, 600, 0, false, high, low);
    EXPECT_TRUE(high);
    EXPECT_FALSE(low);
    OHLC.UpdateFromTradeIntl('Z', 9, 12, 3, 400, 0, false, high, low);
    EXPECT_FALSE(high);
    EXPECT_TRUE(low);
    const TOHLCRowRecord r = Row(9);
    EXPECT_EQ(+r.OpenRate, 500);
    EXPECT_EQ(+r.HighRate, 600);
    EXPECT_EQ(+r.LowRate, 400);
}

TEST_F(OHLCTableTest, FieldCodesReadAndWriteInTheScaledForm)
{
    OHLC.UpdateFromTrade('N', 7, 10, 100, 500, 'T', 0, false);
    ASSERT_TRUE(OHLC.SeekScrip(7));
    struct Case {
        const char* code;
        int64_t set;
        int64_t get;
    };
    const Case cases[] = {
        {"PC", 11, 11}, {"OP", 12, 12}, {"HI", 900, 900}, {"LO", 100, 100}, {"LR", 450, 450},
        {"OC", 460, 460},                                   // the last rate, not OCloseRate
        {"AR", 300, 300}, {"AR", 950, 460},                 // outside low..high: the last rate
        {"TQ", 3'000'000'000'0000LL, 3'000'000'000'0000LL}, // unsigned
        {"TC", 25'000, 20'000}, {"OI", 35'000, 40'000},      // round(v / 10,000), halves to even
        {"B1", 13, 13}, {"O1", 14, 14}, {"OQ", 10'000, 10'000}, {"HQ", -20'000, -20'000}, {"LQ", 0, 0},
    };
    for (const Case& c : cases) {
        OHLC.SetField(c.code, c.set);
        int64_t v = -1;
        OHLC.GetField(c.code, v);
        EXPECT_EQ(v, c.get) << c.code;
    }
    int64_t v = -1;
    // An unknown code changes nothing on the row.
    OHLC.SetField("ZZ", 5);
    OHLC.GetField("ZZ", v);
    EXPECT_EQ(v, -1) << "an unknown code leaves the output alone";
    const TOHLCRowRecord r = Row(7);
    EXPECT_EQ(+r.LastRate, 460);
    EXPECT_EQ(+r.OCloseRate, 0);

    // On a fresh row (high 0) an average above 0 gives way to the last rate.
    OHLC.UpdateFromTrade('N', 8, 10, 100, 500, 'T', 0, false);
    OHLC.SetField("AR", 400);
    int64_t avg = 0;
    OHLC.GetField("AR", avg);
    EXPECT_EQ(avg, 500);
}

TEST_F(OHLCTableTest, ReadAndWriteRowRules)
{
    TOHLCRowRecord w;
    ClearOHLCRow(w);
    w.Exch = 'N';
    w.Scrip = 7;
    w.Time = 50;
    w.HighRate = 900;
    w.LowRate = 100;
    w.LastRate = 450;
    w.OCloseRate = 333;
    // With high 900 and low 100, an average of 0 lies below the low.
    w.AvgRate = 0; // below the low: read back as the last rate
    OHLC.UpsertRow(w);
    TOHLCRowRecord r = Row(7);
    EXPECT_EQ(+r.AvgRate, 450);
    EXPECT_EQ(+r.PCloseRate, 0) << "a blank row has no close to take";
    EXPECT_EQ(+r.OCloseRate, 333);

    // A row without a previous close takes the stored second close.
    w.OCloseRate = 0;
    w.Time = 60;
    // The newer time 60 is accepted. The row gets no previous close from w, so it takes the 333
    // stored earlier as OCloseRate.
    OHLC.UpsertRow(w);
    r = Row(7);
    EXPECT_EQ(+r.PCloseRate, 333);
    EXPECT_EQ(+r.OCloseRate, 0);

    w.Time = 59;
    w.LastRate = 1;
    // Time 59 is older than the row's 60, so the upsert is ignored and no second row is added.
    OHLC.UpsertRow(w);
    EXPECT_EQ(+Row(7).LastRate, 450) << "an older row is left alone";
    EXPECT_EQ(OHLC.RecordCount(), 1);
}

TEST_F(OHLCTableTest, BestPricesAndNewerFieldsCreateOrUpdateRows)
{
    OHLC.ApplyBestBidOffer('M', 5, 70, 1000, 1010, 9);
    TOHLCRowRecord r = Row(5);
    EXPECT_EQ(+r.BidRate, 1000);
    EXPECT_EQ(+r.OfferRate, 1010);
    EXPECT_EQ(+r.OpenInt, 9);
    EXPECT_EQ(+r.Time, 70);
    EXPECT_EQ(+r.OpenRate + r.HighRate + r.LowRate + r.LastRate + r.AvgRate + r.PCloseRate, 0);
    // Time 10 is older than 70, yet the bid is still updated.
    OHLC.ApplyBestBidOffer('M', 5, 10, 990, 1020, 8);
    EXPECT_EQ(+Row(5).BidRate, 990);
    EXPECT_EQ(+Row(5).Time, 70) << "best prices leave the time";
    bool found = false;
    int64_t bid = 0, offer = 0;
    OHLC.GetBidOffer(5, found, bid, offer);
    EXPECT_TRUE(found);
    EXPECT_EQ(offer, 1020);

    OHLC.SetFieldIfNewer('M', 5, 60, "B1", 1, 0);
    EXPECT_EQ(+Row(5).BidRate, 990) << "older than the row";
    // Unlike B1, OP applies despite the older time 60, and it also moves the row's time back to
    // 60.
    OHLC.SetFieldIfNewer('M', 5, 60, "OP", 777, 0);
    EXPECT_EQ(+Row(5).OpenRate, 777) << "the open applies whatever its time";
    EXPECT_EQ(+Row(5).Time, 60);
    OHLC.SetFieldIfNewer('M', 5, 80, "B1", 995, 0);
    EXPECT_EQ(+Row(5).BidRate, 995);
    // Scrip 6 has no row, so one is created with the time and the open interest, and with no
    // trades.
    OHLC.SetFieldIfNewer('M', 6, 90, "LR", 1234, 4);
    r = Row(6);
    EXPECT_EQ(+r.LastRate, 1234);
    EXPECT_EQ(+r.Time, 90);
    EXPECT_EQ(+r.OpenInt, 4);
    EXPECT_EQ(+r.Trades, 0);
}

TEST_F(OHLCTableTest, RebuildsTakeTheSummaryAndKeepBestPrices)
{
    OHLC.UpdateFromTrade('N', 7, 10, 100, 500, 'O', 0, false);
    OHLC.UpdateFromTrade('B', 8, 10, 100, 600, 'O', 0, false);
    OHLC.UpdateFromTrade('N', 9, 10, 100, 700, 'O', 0, false);
    OHLC.ApplyBestBidOffer('N', 7, 10, 490, 510, 0);
    ASSERT_TRUE(OHLC.SeekScrip(7));
    OHLC.SetField("PC", 480);
    // Without a summary the row is cleared, keeping only its exchange and scrip.
    EXPECT_FALSE(OHLC.RebuildRow('N', 99));
    EXPECT_TRUE(OHLC.RebuildRow('N', 7));
    TOHLCRowRecord r = Row(7);
    EXPECT_EQ(+r.LastRate, 0);
    EXPECT_EQ(+r.BidRate, 0);
    EXPECT_EQ(+r.PCloseRate, 0) << "480 gave way to the stored second close, 0";

    std::vector<int32_t> asked;
    OHLC.OnGetRowSummary = [&](char exch, int32_t scrip, TOHLCRowRecord& row) {
        asked.push_back(scrip);
        row.Exch = exch;
        row.Scrip = scrip;
        row.LastRate = 1000 + scrip;
        row.TotalQty = 5;
    };
    OHLC.ApplyBestBidOffer('N', 9, 10, 690, 710, 0);
    // Only 'N' rows are asked, in file order 7 then 9. Scrip 8 on 'B' keeps its 600, and scrip 9
    // keeps the bid and offer set just before.
    EXPECT_TRUE(OHLC.RebuildExchRows('N'));
    EXPECT_EQ(asked, (std::vector<int32_t>{7, 9}));
    r = Row(9);
    EXPECT_EQ(+r.LastRate, 1009);
    EXPECT_EQ(+r.BidRate, 690);
    EXPECT_EQ(+r.OfferRate, 710);
    EXPECT_EQ(+Row(8).LastRate, 600);
    EXPECT_FALSE(OHLC.RebuildExchRows('X'));
}

TEST_F(OHLCTableTest, RowsByRecordNumberFollowTheFile)
{
    OHLC.UpdateFromTrade('N', 9, 10, 1, 900, 'T', 0, false);
    OHLC.UpdateFromTrade('N', 3, 10, 1, 300, 'T', 0, false);
    TOHLCRowRecord r;
    // Record numbers start at 1 and follow the order rows were added: scrip 9 first, then scrip 3.
    ASSERT_TRUE(OHLC.ReadRowByRecNo(1, r));
    EXPECT_EQ(+r.Scrip, 9);
    ASSERT_TRUE(OHLC.ReadRowByRecNo(2, r));
    EXPECT_EQ(+r.Scrip, 3);
    EXPECT_FALSE(OHLC.ReadRowByRecNo(3, r));
    EXPECT_FALSE(OHLC.ReadRowByRecNo(0, r));
    ASSERT_TRUE(OHLC.SeekScrip(3)) << "the scrip tag is selected again";
    // After Close every call fails or does nothing, and the trade below adds no row.
    OHLC.Close();
    EXPECT_FALSE(OHLC.ReadRowByRecNo(1, r));
    EXPECT_FALSE(OHLC.SeekScrip(3));
    EXPECT_FALSE(OHLC.RebuildRow('N', 3));
    OHLC.UpdateFromTrade('N', 3, 10, 1, 300, 'T', 0, false);
    EXPECT_EQ(OHLC.RecordCount(), 0);
}
