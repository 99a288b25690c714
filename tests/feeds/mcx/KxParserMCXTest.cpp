// The MCX and MCX-SX decoder: the block decompressor, the block framing, the message loop
// and the conversion of market-by-price messages into quotes and open interest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feeds/mcx/KxParserMCX.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxMCXPacketBuilder.h"

namespace {

const TDateTime kDay = EncodeDate(2026, 1, 5);
TDateTime At(int hour, int minute, int second) { return kDay + EncodeTime(hour, minute, second, 0); }

TSimMCXQuote Quote(int32_t token, int32_t lastPrice = 834567)
{
    TSimMCXQuote q;
    q.Token = token;
    q.Volume = 1200;
    q.LastPrice = lastPrice;
    q.LastQty = 3;
    q.LastTradeTime = MCXTradeTime(At(10, 0, 0));
    q.AvgPrice = 830000;
    q.Buy[0] = {40, 834500};
    q.Sell[4] = {55, 835000};
    q.TotalBuy = 1234.6;
    q.TotalSell = 99.4;
    q.Close = 820000;
    q.Open = 825000;
    q.High = 840000;
    q.Low = -1;
    q.OpenInterest = 777;
    q.Companion = 6;
    q.TradedValue = 123456789.0;
    return q;
}

TBytes Messages(const std::vector<TBytes>& parts)
{
    TBytes all;
    for (const TBytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

template <typename P>
class MCXDecoder : public ::testing::Test {
protected:
    MCXDecoder()
    {
        Parser.OnMBPRecord = [this](const TShortQuoteRecord& q) { Quotes.push_back(q); };
        Parser.OnOIRecord = [this](int32_t token, int32_t oi, TDateTime time) {
            Events.push_back(Format("oi %d %d %s", token, oi, FormatDateTime("hh:nn:ss", time).c_str()));
        };
    }
    void Feed(const TBytes& bytes, TDateTime received = At(10, 0, 5))
    {
        Parser.ProcessData("UDP", 1, received, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    std::string LastLine() const { return Parser.MemoLogs.Lines().empty() ? "" : Parser.MemoLogs.Lines().back(); }

    P Parser;
    std::vector<TShortQuoteRecord> Quotes;
    std::vector<std::string> Events;
};

using MCXParser = MCXDecoder<TFormParserMCXExchFeed>;
using MCXSXParser = MCXDecoder<TFormParserMCXSX>;

} // namespace

TEST(BlockInflater, InflatesZlibAndRawStreamsWithinTheirArea)
{
    TBytes data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 % 251);
    TBlockInflater inflater;
    std::vector<uint8_t> area(4096);
    for (const bool raw : {false, true}) {
        const TBytes packed = CompressDeflate(data, raw);
        int32_t written = -1;
        ASSERT_EQ(inflater.Decompress(packed.data(), static_cast<int32_t>(packed.size()), area.data(), 4096, written),
                  0);
        ASSERT_EQ(written, 3000);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), area.begin()));

        // Never past the area; a stream cut short; bytes that are no stream.
        EXPECT_EQ(inflater.Decompress(packed.data(), static_cast<int32_t>(packed.size()), area.data(), 2999, written),
                  TBlockInflater::kAreaFull);
        EXPECT_EQ(written, 0);
        EXPECT_EQ(inflater.Decompress(packed.data(), static_cast<int32_t>(packed.size()) - 3, area.data(), 4096,
                                      written),
                  TBlockInflater::kIncomplete);
    }
    const uint8_t junk[] = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
    int32_t written = 0;
    const int32_t code = inflater.Decompress(junk, sizeof junk, area.data(), 4096, written);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(inflater.ErrorText(code).empty());
}

TEST_F(MCXParser, BlocksAreFramedByTheirLengthAndNeverCarriedOver)
{
    const TBytes block = MCXBlock(Messages({MCXQuoteMessage(Quote(11)), MCXQuoteMessage(Quote(12))}));
    struct TCase {
        const char* Name;
        TBytes Delivery;
        size_t Quotes;
        int32_t Rejected;
        const char* Line; // the last log line, "" for none
    };
    const TCase cases[] = {
        {"a whole block", block, 2, 0, ""},
        {"a block cut short", TBytes(block.begin(), block.end() - 4), 0, static_cast<int32_t>(block.size()) - 4,
         "Removed"},
        {"a length of letters", Messages({TBytes{'A', 'B', 'C', 'D', 'E'}, block}), 0,
         static_cast<int32_t>(block.size()) + 5, "CheckHeader CompSize 0"},
        {"a length of 0", Messages({TBytes{'0', '0', '0', '0', '0', 1}}), 0, 6, "CheckHeader CompSize 0"},
        {"three blocks a delivery, the fourth is removed", Messages({block, block, block, block}), 6,
         static_cast<int32_t>(block.size()), "Removed"},
        {"a block that is no stream", Messages({TBytes{'0', '0', '0', '0', '4', 1, 2, 3, 4}, block}), 2, 9, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Quotes.clear();
        Parser.MemoLogs.Clear1Click();
        const TFeedStats before = Parser.Stats;
        Feed(c.Delivery);
        EXPECT_EQ(Quotes.size(), c.Quotes);
        EXPECT_EQ(Parser.Stats.RejectBytes - before.RejectBytes, c.Rejected);
        EXPECT_EQ(Parser.Stats.BytesRecd - before.BytesRecd, static_cast<int32_t>(c.Delivery.size()));
        if (*c.Line) {
            EXPECT_NE(LastLine().find(c.Line), std::string::npos) << LastLine();
        }
    }
    // Nothing waits for the next delivery.
    Quotes.clear();
    Feed(block);
    EXPECT_EQ(Quotes.size(), 2u);
}

TEST_F(MCXParser, TheMessageLoopTestsEachMessagesOwnHeader)
{
    const TBytes quote = MCXQuoteMessage(Quote(11));
    struct TCase {
        const char* Name;
        TBytes Tail; // after two quotes, then a third quote unless the tail ends the block
        const char* Line;
        bool EndsBlock = false;
    };
    const TCase cases[] = {
        {"another code", MCXMessage(31039, TBytes(40, 1)), "MsgCode 31039 Data 40 "},
        {"a length below the header", MCXMessageWithLength("00010", 31038, {}), "MsgCode 0 Data -6 "},
        {"a length that is no number", MCXMessageWithLength("x", 31038, TBytes(227, 0)), "MsgCode 0 Data -16 "},
        {"a header cut off", TBytes{'0', '0', '2', '4', '3', 0, 0, 0, 0}, "MsgCode 0 Data 227 ", true},
        {"more data than the message room", MCXMessage(31038, TBytes(228, 0)), "MsgCode 31038 Data 228 "},
        {"data past the block", MCXMessageWithLength("00400", 31038, TBytes(227, 0)), "MsgCode 31038 Data 384 "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Quotes.clear();
        Events.clear();
        Feed(MCXBlock(c.EndsBlock ? Messages({quote, quote, c.Tail}) : Messages({quote, quote, c.Tail, quote})));
        EXPECT_EQ(Quotes.size(), 2u) << "the rest of the block is dropped";
        EXPECT_EQ(Events.size(), 2u);
        EXPECT_EQ(LastLine(), c.Line);
    }

    // A short market-by-price message takes none of its missing fields from the last one.
    Quotes.clear();
    const TBytes data = MCXQuoteData(Quote(13));
    Feed(MCXBlock(Messages({quote, MCXMessage(31038, TBytes(data.begin(), data.begin() + 20))})));
    ASSERT_EQ(Quotes.size(), 2u);
    EXPECT_EQ(+Quotes[1].Token, 13);
    EXPECT_EQ(+Quotes[1].Volume, 1200);
    EXPECT_EQ(+Quotes[1].AvgPrice, 0.0f);
    EXPECT_EQ(+Quotes[1].TotalBuyQty, 0);
    EXPECT_EQ(+Quotes[1].BidQty[0], 0);
    EXPECT_EQ(Parser.Stats.DataSize, 20);
}

TEST_F(MCXParser, AQuoteInHundredthsWithItsOpenInterest)
{
    Feed(MCXBlock(MCXQuoteMessage(Quote(4001)), true));
    ASSERT_EQ(Quotes.size(), 1u);
    const TShortQuoteRecord& q = Quotes[0];
    EXPECT_EQ(+q.Kind, 'M');
    EXPECT_EQ(+q.Exch, 'M');
    EXPECT_EQ(+q.ScripNo, 0);
    EXPECT_EQ(+q.Token, 4001);
    EXPECT_NEAR(+q.RecordTime, At(10, 0, 0), 1e-9);
    EXPECT_FLOAT_EQ(+q.LastPrice, 8345.67f);
    EXPECT_FLOAT_EQ(+q.Close, 8200.0f);
    EXPECT_FLOAT_EQ(+q.Open, 8250.0f);
    EXPECT_FLOAT_EQ(+q.High, 8400.0f);
    EXPECT_FLOAT_EQ(+q.Low, 0.0f);
    EXPECT_FLOAT_EQ(+q.AvgPrice, 8300.0f);
    EXPECT_EQ(+q.LastQty, 3);
    EXPECT_EQ(+q.Volume, 1200);
    EXPECT_EQ(+q.TradedValue, 12'345'678'900) << "hundredths as ten-thousandths";
    EXPECT_EQ(+q.TradedValueCompanion, 6);
    EXPECT_EQ(+q.TotalBuyQty, 1235);
    EXPECT_EQ(+q.TotalSellQty, 99);
    EXPECT_EQ(+q.BidQty[0], 40);
    EXPECT_FLOAT_EQ(+q.BidPrice[0], 8345.0f);
    EXPECT_EQ(+q.OfferQty[4], 55);
    EXPECT_FLOAT_EQ(+q.OfferPrice[4], 8350.0f);
    EXPECT_EQ(+q.Extra1, 0);
    EXPECT_EQ(+q.Flag, 0);
    EXPECT_EQ(Events, std::vector<std::string>{"oi 4001 777 10:00:00"});
    EXPECT_EQ(Parser.Stats.MsgName, 31038);
    EXPECT_EQ(Parser.Stats.MsgNo, 1);

    // An index quote's volume counts three a second from the day's 00:00:00, before the
    // session's start as after it, so every second's index value is a trade of its own.
    const std::pair<TDateTime, int32_t> indexVolumes[] = {
        {At(10, 0, 0), 108'006}, {At(9, 55, 1), 107'109}, {At(9, 55, 0), 107'106},
        {At(9, 0, 0), 97'206},   {At(0, 0, 0), 6},        {At(23, 59, 59), 259'203}};
    for (const auto& [time, volume] : indexVolumes) {
        TSimMCXQuote index = Quote(4002);
        index.Instrument = 'I';
        index.LastTradeTime = MCXTradeTime(time);
        Quotes.clear();
        Feed(MCXBlock(MCXQuoteMessage(index)));
        ASSERT_EQ(Quotes.size(), 1u);
        EXPECT_EQ(+Quotes[0].Volume, volume) << FormatDateTime("hh:nn:ss", time);
    }

    // "Parse Market  By Price ?" cleared: counted, nothing raised.
    Parser.CheckBoxParseMBP = false;
    Quotes.clear();
    Feed(MCXBlock(MCXQuoteMessage(Quote(4001))));
    EXPECT_TRUE(Quotes.empty());
    EXPECT_EQ(Parser.Stats.MsgNo, 8);
}

TEST_F(MCXSXParser, PricesInTenThousandthsAndNoTradeTimeTakesTheReceiveTime)
{
    EXPECT_EQ(Parser.Caption, "MCX-Cur Parser");
    TSimMCXQuote q = Quote(77);
    q.LastTradeTime = 0;
    q.Instrument = 'I';
    Feed(MCXBlock(MCXQuoteMessage(q)), At(11, 0, 0));
    ASSERT_EQ(Quotes.size(), 1u);
    EXPECT_FLOAT_EQ(+Quotes[0].LastPrice, 83.4567f);
    EXPECT_FLOAT_EQ(+Quotes[0].BidPrice[0], 83.45f);
    EXPECT_EQ(+Quotes[0].TradedValue, 12'345'678'900);
    EXPECT_DOUBLE_EQ(+Quotes[0].RecordTime, At(11, 0, 0));
    EXPECT_EQ(+Quotes[0].Volume, 1200) << "no index rule";
    EXPECT_EQ(Events, std::vector<std::string>{"oi 77 777 11:00:00"});

    Feed(MCXBlock(MCXMessage(31039, {})));
    EXPECT_EQ(LastLine(), "Data 0");
}
