// The NCDEX decoder: quotes with their numbers of orders, open interest, status and news.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "feeds/nse/KxParserNCX.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"
#include "tests/feeds/nse/KxNSETestLog.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEPacketBuilder.h"

namespace {

const TDateTime kDay = EncodeDate(2026, 1, 5);
TDateTime At(int hour, int minute, int second) { return kDay + EncodeTime(hour, minute, second, 0); }

class ParserNCX : public ::testing::Test {
protected:
    ParserNCX()
    {
        Parser.OnMBPRecord = [this](const TShortQuoteRecord& q, const TQuoteOrders& o) {
            Quotes.push_back(q);
            Orders.push_back(o);
        };
        Parser.OnOIRecord = [this](int32_t token, int32_t oi, TDateTime time) {
            Events.push_back(Format("oi %d %d %s", token, oi, FormatDateTime("hh:nn:ss", time).c_str()));
        };
    }
    void Send(int16_t code, const TBytes& body, TDateTime logTime = At(10, 0, 0), bool compressed = false)
    {
        const TBytes packet =
            NSEPacket(kNCXPolicy, {{NSEMessage(kNCXPolicy, 1, code, NSELogTime(logTime), body), compressed}});
        Parser.ProcessData("test", 1, At(10, 0, 0), packet.data(), static_cast<int32_t>(packet.size()));
    }
    std::vector<std::string> Log() const { return LogWithoutTimes(Parser); }

    TTestVolume Volume;
    TFormParserNCX Parser;
    std::vector<TShortQuoteRecord> Quotes;
    std::vector<TQuoteOrders> Orders;
    std::vector<std::string> Events;
};

TSimQuote Quote(int32_t token)
{
    TSimQuote q;
    q.Token = token;
    q.Volume = 1000;
    q.LastPrice = 452575;
    q.LastQty = 10;
    q.AvgPrice = 452500;
    q.Bids[0] = {30, 452550, 3};
    q.Offers[4] = {40, 452700, 9};
    q.TotalBuy = 1200.5;
    q.Low = -1;
    return q;
}

} // namespace

TEST_F(ParserNCX, OpenInterestRecordsOfSixBytes)
{
    // In a compressed block, whose header is decompressed bytes 8 to 45: k records give k events.
    std::vector<TSimOI> records;
    std::vector<std::string> expected;
    for (int k = 0; k < 12; ++k) {
        records.push_back({60000 + k, k * 7});
        expected.push_back(Format("oi %d %d 10:00:00", 60000 + k, k * 7));
    }
    Send(7130, NSEOIBody(records, true), At(10, 0, 0), true);
    Send(7130, NSEOIBody(std::vector<TSimOI>(80, TSimOI{1001, 1}), true)); // more than a message holds
    EXPECT_EQ(Events, expected);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ParserNCX, QuotesAreShortRecordsAtTheNewestLogTime)
{
    Send(7208, NSEMBPBody({Quote(1001), Quote(1002)}), At(10, 0, 5));
    // An earlier log time does not move the record time back.
    Send(7208, NSEMBPBody({Quote(1003)}), At(9, 59, 0));
    ASSERT_EQ(Quotes.size(), 3u);
    const TShortQuoteRecord& q = Quotes[0];
    EXPECT_EQ(+q.Exch, 'C');
    EXPECT_EQ(+q.Token, 1001);
    EXPECT_FLOAT_EQ(q.LastPrice, 4525.75f);
    EXPECT_EQ(+q.TradedValue, 45'250'000'000); // 4,525.00 x 1,000 in ten-thousandths
    EXPECT_EQ(+q.TotalBuyQty, 1200);
    EXPECT_EQ(+q.Low, 0.0f);
    EXPECT_EQ(+q.Flag, ' ');
    EXPECT_FLOAT_EQ(q.OfferPrice[4], 4527.0f);
    EXPECT_EQ(Orders[0][0], 3);
    EXPECT_EQ(Orders[0][9], 9);
    for (const TShortQuoteRecord& r : Quotes)
        EXPECT_EQ(TDateTime{r.RecordTime}, At(10, 0, 5));
}

TEST_F(ParserNCX, AQuoteMessageShorterThanItsCountIsSkippedQuietly)
{
    TBytes body = NSEMBPBody({Quote(1001), Quote(1002)});
    ASSERT_EQ(body.size(), 426u);
    Send(7208, TBytes(body.begin(), body.begin() + 400));
    EXPECT_TRUE(Quotes.empty());
    EXPECT_TRUE(Log().empty());
    Send(7208, body);
    EXPECT_EQ(Quotes.size(), 2u);
    // More than two records, or the box unchecked: nothing.
    Send(7208, NSEMBPBody({Quote(1), Quote(2), Quote(3)}));
    Parser.CheckBoxParseMBP = false;
    Send(7208, body);
    EXPECT_EQ(Quotes.size(), 2u);
}

TEST_F(ParserNCX, StatusNewsAndTheCodesThatHandNothingOn)
{
    TBytes status = NSEStatusBody(kNCXPolicy, 0, "Market is open");
    std::memcpy(status.data() + 10, "GOLD", 4);
    std::memcpy(status.data() + 20, "FU", 2);
    status[34] = 1;
    status[35] = 2;
    status[37] = 5;
    Send(6511, status);
    Send(6501, NSEJournalBody(kNCXPolicy, "ADM", "Trading extended"));
    for (int16_t code : {7201, 7202, 7207, 7210})
        Send(code, TBytes(30, 0xEE));
    Send(7999, TBytes(30, 0));
    EXPECT_TRUE(Quotes.empty());
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"StatusNews   0 GOLD FU 1 2 5 Market is open", "TransCode 7999 MS 68 DS 30"}));
    const std::string news = Volume.Folder().Read(
        Parser.FrameNewsDump.GetFileName(true).substr(Volume.Folder().Path().size() + 1));
    EXPECT_NE(news.find("\",\"Status\",\"Market is open\"\r\n"), std::string::npos);
    EXPECT_NE(news.find("\",\"ADM\",\"Trading extended\"\r\n"), std::string::npos);
    // The log lines go to the error file too.
    const std::string errors = Volume.Folder().Read(
        Parser.FrameErrorDump.GetFileName(true).substr(Volume.Folder().Path().size() + 1));
    EXPECT_NE(errors.find("TransCode 7999 MS 68 DS 30\r\n"), std::string::npos);
}
