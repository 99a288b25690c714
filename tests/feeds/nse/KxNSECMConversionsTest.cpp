// Wire records of the cash feed into the records the producer reads, and block decompression.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "feeds/nse/KxLZOZip.h"
#include "feeds/nse/KxNSECMStructuresConversions.h"
#include "foundation/KxUtilsDate.h"
#include "tools/KxNSEPacketBuilder.h"

namespace {

TSimQuote SampleQuote()
{
    TSimQuote q;
    q.Token = 40000; // above 32767: read unsigned
    q.Volume = 1000;
    q.LastPrice = 12350;
    q.LastQty = 25;
    q.LastTradeTime = 1'000'000'000;
    q.AvgPrice = 12345;
    for (int l = 0; l < 5; ++l) {
        q.Bids[l] = {100 * (l + 1), 12300 - l * 5, static_cast<int16_t>(l + 1)};
        q.Offers[l] = {200 * (l + 1), 12400 + l * 5, static_cast<int16_t>(l + 11)};
    }
    q.TotalBuy = 2500.5; // ties go to the even neighbour
    q.TotalSell = 3501.5;
    q.Close = -150;
    q.Open = 12000;
    q.High = -1;
    q.Low = -2;
    return q;
}

} // namespace

TEST(NSECMConversions, MarketByPriceRecord)
{
    const TBytes body = NSEMBPBody({SampleQuote()});
    TQuoteRecord q;
    MBPToQuoteRecord(body.data() + 2, kCashMBPLayout, 'N', 45000.5, q);
    EXPECT_EQ(+q.Kind, 'M');
    EXPECT_EQ(+q.ScripNo, 0);
    EXPECT_EQ(+q.Exch, 'N');
    EXPECT_EQ(+q.Token, 40000);
    EXPECT_DOUBLE_EQ(q.RecordTime, 45000.5);
    EXPECT_FLOAT_EQ(q.Close, -1.5f); // negative close passes
    EXPECT_FLOAT_EQ(q.Open, 120.0f);
    EXPECT_EQ(+q.High, 0.0f); // negative high and low become 0
    EXPECT_EQ(+q.Low, 0.0f);
    EXPECT_FLOAT_EQ(q.LastPrice, 123.5f);
    EXPECT_DOUBLE_EQ(q.LastTradeTime, ExchangeSecondsToDateTime(1'000'000'000));
    EXPECT_EQ(+q.LastQty, 25);
    EXPECT_EQ(+q.Volume, 1000);
    EXPECT_EQ(+q.TradedValue, 1'234'500'000); // 123.45 x 1000, in ten-thousandths
    EXPECT_EQ(+q.TradedValueCompanion, 0);
    EXPECT_FLOAT_EQ(q.AvgPrice, 123.45f);
    EXPECT_EQ(+q.TotalBuyQty, 2500);
    EXPECT_EQ(+q.TotalSellQty, 3502);
    EXPECT_EQ(+q.BidQty[4], 500);
    EXPECT_FLOAT_EQ(q.BidPrice[4], 122.8f);
    EXPECT_EQ(+q.BidOrders[4], 5);
    EXPECT_EQ(+q.OfferQty[0], 200);
    EXPECT_FLOAT_EQ(q.OfferPrice[0], 124.0f);
    EXPECT_EQ(+q.OfferOrders[0], 11);
}

TEST(NSECMConversions, ExtremeWireValuesStayDefined)
{
    TSimQuote s = SampleQuote();
    s.AvgPrice = std::numeric_limits<int32_t>::max();
    s.Volume = std::numeric_limits<int32_t>::min();
    s.TotalBuy = std::nan("");
    s.TotalSell = 1e300;
    const TBytes body = NSEMBPBody({s});
    TQuoteRecord q;
    MBPToQuoteRecord(body.data() + 2, kCashMBPLayout, 'N', 0, q);
    EXPECT_EQ(+q.TotalBuyQty, 0);
    EXPECT_EQ(+q.TotalSellQty, std::numeric_limits<int32_t>::max());
}

TEST(NSECMConversions, IndexRecordByDivisor)
{
    TSimIndex x;
    x.Name = "BANK NIFTY";
    x.Current = 1234567;
    x.High = 1300000;
    x.Low = 1200000;
    x.Open = 1210000;
    x.Close = 1220000;
    x.MarketCap = 0xF0000001u;
    const TBytes body = NSEIndexBody({x});
    TIndexWireRecord wire;
    ReadIndexWireRecord(body.data() + 2, wire);
    EXPECT_EQ(FixedText(wire.Name, sizeof wire.Name), "BANK NIFTY");
    EXPECT_EQ(+wire.MarketCap, 0xF0000001u);

    TIndexRecord r;
    IndexWireToRecord(wire, 10000.0, 35466, 45000.25, r);
    EXPECT_EQ(+r.Exch, 'N');
    EXPECT_EQ(+r.ScripNo, 35466);
    EXPECT_FLOAT_EQ(r.Current, 123.4567f);
    EXPECT_FLOAT_EQ(r.Close, 122.0f);
    IndexWireToRecord(wire, 100.0, 0, 0, r);
    EXPECT_FLOAT_EQ(r.High, 13000.0f);
}

TEST(LZOZip, DecompressesIntoTheGivenAreaOnly)
{
    TBytes message(400);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i % 7);
    const TBytes packed = CompressLZO1Z(message);
    ASSERT_LT(packed.size(), message.size());

    TBytes area(4096);
    int32_t areaLength = static_cast<int32_t>(area.size()), error = -1;
    EXPECT_EQ(zUnCompsafe(packed.data(), static_cast<int32_t>(packed.size()), area.data(), areaLength, error), 400);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(std::equal(message.begin(), message.end(), area.begin()));

    // Too small an area or damaged input: an error and nothing written counts.
    int32_t small = 100;
    EXPECT_EQ(zUnCompsafe(packed.data(), static_cast<int32_t>(packed.size()), area.data(), small, error), 0);
    EXPECT_NE(error, 0);
    const TBytes junk = {0xFF, 0x00, 0x12, 0x34};
    EXPECT_EQ(zUnCompsafe(junk.data(), 4, area.data(), areaLength, error), 0);
    EXPECT_NE(error, 0);
}
