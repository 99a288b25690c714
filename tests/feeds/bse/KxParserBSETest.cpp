// The BSE decoder: what is a header, how many records a message gives, the quote record of
// the three market-picture layouts, the touchline and sensex Tick2 records, index codes,
// and the news, VaR and error files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "feeds/bse/KxParserBSE.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxBSEPacketBuilder.h"

namespace {

const TDateTime kDay = EncodeDate(2026, 1, 5);
TDateTime At(int hour, int minute, int second) { return kDay + EncodeTime(hour, minute, second, 0); }

class ParserBSE : public ::testing::Test {
protected:
    ParserBSE()
    {
        SetCurrentClock(&Clock);
        Parser.DumpFolder = Volume.Folder() / "dumps/";
        Parser.CreateDumpFiles();
        Parser.OnRecord = [this](const TShortQuoteRecord& q) { Quotes.push_back(q); };
        Parser.OnIndexRecord = [this](const TIndexRecord& x, std::string_view code) {
            Indexes.push_back(x);
            Codes.emplace_back(code);
        };
        Parser.OnTick2 = [this](const TTick2& t) { Ticks.push_back(t); };
    }
    ~ParserBSE() override { SetCurrentClock(nullptr); }

    void Feed(const TBytes& bytes, TDateTime received = At(10, 0, 0))
    {
        Parser.ProcessData("UDP", 1, received, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    std::string File(TFrameDumpFile& f) { return Volume.Folder().Read(f.GetFileName(false).substr(Volume.Folder().Path().size() + 1)); }

    FixedClock Clock{At(10, 0, 0), 1'000'000};
    TTestVolume Volume;
    TFormParserBSE Parser;
    std::vector<TShortQuoteRecord> Quotes;
    std::vector<TIndexRecord> Indexes;
    std::vector<std::string> Codes;
    std::vector<TTick2> Ticks;
};

TSimBSEPicture Picture(int32_t code)
{
    TSimBSEPicture p;
    p.Code = code;
    p.Open = 101000;
    p.Close = 100000;
    p.High = -5;
    p.Low = 99000;
    p.Companion = 4;
    p.Volume = 7000;
    p.TradedValue = 12345;
    p.Unit = 'L';
    p.LastQty = 25;
    p.LastPrice = 100550;
    p.TotalBuy = 1500;
    p.TotalSell = 2500;
    p.Flag = 'X';
    p.Extra1 = 110000;
    p.Extra2 = 90000;
    p.AvgPrice = 100275;
    for (int l = 0; l < 5; ++l)
        p.Levels[l] = {100500 - 50 * l, 10 * (l + 1), 100600 + 50 * l, 20 * (l + 1)};
    return p;
}

} // namespace

TEST_F(ParserBSE, OnlyAHeaderThatCoversItsMessageIsOne)
{
    struct TCase {
        const char* Name;
        TBytes Bad;
        int32_t Short; // headers of a size too small for their type
    };
    const TCase cases[] = {
        {"first int32 not 0", Joined({BSEHeader(1, 6, 1905), TBytes(2, 0)}), 0},
        {"negative size", BSEHeader(0, -4, 1905), 1},
        {"size short of the header", BSEHeader(0, 2, 1905), 1},
        {"size short of the type's fixed part", Joined({BSEHeader(0, 8, 1906), TBytes(4, 0)}), 1},
        {"size past the limit", BSEHeader(0, 8000, 1905), 0},
        {"type below the feed's", Joined({BSEHeader(0, 6, 1899), TBytes(2, 0)}), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFeedStats before = Parser.Stats;
        const int32_t shortBefore = Parser.ShortMessages;
        Feed(Joined({c.Bad, BSESessionMessage(1905, 3)}));
        // Every byte before the next message is skipped and counted; that message is read.
        EXPECT_EQ(Parser.Stats.RejectBytes - before.RejectBytes, static_cast<int32_t>(c.Bad.size()));
        EXPECT_EQ(Parser.Stats.MsgNo - before.MsgNo, 1);
        EXPECT_EQ(Parser.Stats.MsgName, 1905);
        EXPECT_EQ(Parser.ShortMessages - shortBefore, c.Short);
    }
    EXPECT_NE(File(Parser.FrameNewsDump).find("10:00:00 Normal Session Changed to  : 3\r\n"), std::string::npos);

    // A type the decoder does not handle is dropped whole and reported; a message cut short
    // is removed with the rest of its delivery, never joined to the next one.
    Parser.CheckBoxShowFlow = true;
    const TFeedStats before = Parser.Stats;
    Feed(Joined({BSEMessage(1909, TBytes(8, 1)), BSESessionMessage(1905, 4)}));
    EXPECT_EQ(Parser.Stats.RejectBytes - before.RejectBytes, 20);
    EXPECT_EQ(Parser.Stats.MsgNo - before.MsgNo, 2);
    EXPECT_NE(File(Parser.FrameErrorDump).find("10:00:00 Msg 1909 size 12 not processed Last 1905\r\n"),
              std::string::npos);
    const TBytes whole = BSESessionMessage(1905, 5);
    Feed(TBytes(whole.begin(), whole.end() - 1));
    EXPECT_EQ(Parser.Stats.RejectBytes - before.RejectBytes, 20 + 13);
    const auto& flow = Parser.MemoFlow.Lines();
    ASSERT_GE(flow.size(), 2u);
    EXPECT_NE(flow[flow.size() - 2].find("Bad Header,1905 6 0 13"), std::string::npos);
    EXPECT_NE(flow.back().find("Removed,13"), std::string::npos);
    Feed(BSESessionMessage(1905, 6));
    EXPECT_EQ(Parser.Stats.MsgNo - before.MsgNo, 3);
}

TEST_F(ParserBSE, RecordCountsNeverReachPastTheirMessage)
{
    const std::vector<TSimBSEPicture> two{Picture(500), Picture(501)};
    struct TCase {
        const char* Name;
        TBytes Message;
        size_t Quotes, Touchlines, Indexes;
        int32_t Rejected;
    };
    const TCase cases[] = {
        {"1906 counting 3 holding 2", BSEPictureMessage(1906, two, 3), 2, 0, 0, 0},
        {"1906 with 10 spare bytes", BSEPictureMessage(1906, two, 2, 10), 2, 0, 0, 10},
        {"2007 takes the records that fit", BSEPictureMessage(2007, two, -1, 151), 2, 0, 0, 151},
        {"2020 counting 5 holding 1", BSEPictureMessage(2020, {Picture(500)}, 5), 1, 0, 0, 0},
        {"1901 counting 4 holding 1", BSETouchlineMessage({{500, 100, 1, 101, 1, 100, 9}}, 4), 0, 1, 0, 0},
        {"2011 counting 9 holding 3", BSEIndexMessage(2011, {{1}, {2}, {3}}, 9), 0, 0, 3, 0},
        {"1947 counting 0", BSEIndexMessage(1947, {{1}}, 0), 0, 0, 0, 32},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Quotes.clear();
        Ticks.clear();
        Indexes.clear();
        const TFeedStats before = Parser.Stats;
        Feed(Joined({c.Message, BSESensexMessage(1907, 1234)}));
        EXPECT_EQ(Quotes.size(), c.Quotes);
        EXPECT_EQ(Ticks.size(), c.Touchlines * 2);
        EXPECT_EQ(Indexes.size(), c.Indexes);
        EXPECT_EQ(Parser.Stats.RejectBytes - before.RejectBytes, c.Rejected);
        EXPECT_EQ(Parser.Stats.MsgNo - before.MsgNo, 2) << "the next message is read";
        EXPECT_EQ(Parser.LastSensex, 1234);
        Parser.LastSensex = 0;
    }
}

TEST_F(ParserBSE, MarketPicturesOfEveryLayoutGiveTheSameQuote)
{
    for (const int32_t type : {1906, 2007, 2020}) {
        SCOPED_TRACE(type);
        Quotes.clear();
        Feed(BSEPictureMessage(type, {Picture(532540)}), At(10, 1, 2));
        ASSERT_EQ(Quotes.size(), 1u);
        const TShortQuoteRecord& q = Quotes[0];
        EXPECT_EQ(+q.Kind, 'M');
        EXPECT_EQ(+q.ScripNo, 0);
        EXPECT_EQ(+q.Exch, 'B');
        EXPECT_EQ(+q.Token, 532540);
        EXPECT_DOUBLE_EQ(+q.RecordTime, At(10, 1, 2));
        EXPECT_FLOAT_EQ(+q.Close, 1000.0f);
        EXPECT_FLOAT_EQ(+q.Open, 1010.0f);
        EXPECT_FLOAT_EQ(+q.High, 0.0f) << "a negative high reads 0";
        EXPECT_FLOAT_EQ(+q.Low, 990.0f);
        EXPECT_FLOAT_EQ(+q.LastPrice, 1005.5f);
        EXPECT_EQ(+q.LastQty, 25);
        EXPECT_EQ(+q.Volume, 7000);
        EXPECT_EQ(+q.TradedValue, int64_t{12'345'000} * 10'000) << "12,345 hundredths of a lakh";
        EXPECT_EQ(+q.TradedValueCompanion, 4);
        EXPECT_FLOAT_EQ(+q.AvgPrice, 1002.75f);
        EXPECT_EQ(+q.TotalBuyQty, 1500);
        EXPECT_EQ(+q.TotalSellQty, 2500);
        float extra1 = 0, extra2 = 0;
        std::memcpy(&extra1, &q.Extra1, sizeof extra1);
        std::memcpy(&extra2, &q.Extra2, sizeof extra2);
        EXPECT_FLOAT_EQ(extra1, 1100.0f);
        EXPECT_FLOAT_EQ(extra2, 900.0f);
        EXPECT_EQ(+q.Flag, 'X');
        EXPECT_FLOAT_EQ(+q.BidPrice[4], 1003.0f);
        EXPECT_EQ(+q.BidQty[4], 50);
        EXPECT_FLOAT_EQ(+q.OfferPrice[4], 1008.0f);
        EXPECT_EQ(+q.OfferQty[4], 100);
    }
    // The value's unit: a crore, or plain rupees.
    for (const auto& [unit, rupees] : {std::pair{'C', int64_t{1'234'500'000}}, std::pair{' ', int64_t{123}}}) {
        TSimBSEPicture p = Picture(1);
        p.Unit = unit;
        Quotes.clear();
        Feed(BSEPictureMessage(1906, {p}));
        ASSERT_EQ(Quotes.size(), 1u);
        EXPECT_EQ(+Quotes[0].TradedValue, rupees * 10'000 + (unit == ' ' ? 4'500 : 0));
    }
}

TEST_F(ParserBSE, TouchlinesAndTheSensexBecomeTick2Records)
{
    Feed(BSETouchlineMessage({{500, 10050, 70000, 10060, 300, 10055, 4'000'000'000u}, {501, 2000, 10, 2010, 20, 0, 0}}),
         At(9, 30, 0));
    ASSERT_EQ(Ticks.size(), 2u);
    const TTick2& t = Ticks[0];
    EXPECT_EQ(t.Exch, 'B');
    EXPECT_EQ(+t.ScripNo, 500) << "the code, for the producer to map";
    EXPECT_EQ(t.Kind, 'T');
    EXPECT_EQ(+t.Time, DateTimeToEpochSeconds(At(9, 30, 0)));
    EXPECT_FLOAT_EQ(Tick2Single(t, T2::TPrice), 100.55f);
    EXPECT_EQ(Tick2Int(t, T2::TLastQty), 0);
    EXPECT_EQ(Tick2Get<uint32_t>(t, T2::TTotalQty), 4'000'000'000u);
    EXPECT_EQ(t.Flag, 'T');
    const TTick2& l = Ticks[1];
    EXPECT_EQ(+l.ScripNo, 501);
    EXPECT_EQ(l.Kind, '1');
    EXPECT_FLOAT_EQ(Tick2Single(l, T2::LBidPrice), 20.0f);
    EXPECT_FLOAT_EQ(Tick2Single(l, T2::LOfferPrice), 20.1f);
    EXPECT_EQ(Tick2Get<uint16_t>(l, T2::LBidQty), 10);
    EXPECT_EQ(Tick2Get<uint16_t>(l, T2::LOfferQty), 20);

    // The first sensex value is only noted; a repeated value gives nothing; the volume counts
    // three a second from the day's 00:00:00, before 08:55:00 as after it.
    Ticks.clear();
    Feed(Joined({BSESensexMessage(1907, 1800000), BSESensexMessage(1911, 1800000)}), At(8, 50, 0));
    EXPECT_TRUE(Ticks.empty());
    EXPECT_NE(File(Parser.FrameErrorDump).find("ignoring 1st value  18000.00"), std::string::npos);
    Feed(BSESensexMessage(1911, 1800123), At(8, 50, 0));
    Feed(BSESensexMessage(1907, 1800456), At(9, 0, 0));
    ASSERT_EQ(Ticks.size(), 2u);
    for (const TTick2& s : Ticks) {
        EXPECT_EQ(s.Exch, 'R');
        EXPECT_EQ(+s.ScripNo, 13456);
        EXPECT_EQ(s.Kind, 'T');
        EXPECT_EQ(s.Flag, 'T');
    }
    EXPECT_EQ(Tick2Int(Ticks[0], T2::TTotalQty), 95'406);
    EXPECT_EQ(Tick2Int(Ticks[1], T2::TTotalQty), 97'206);
    EXPECT_FLOAT_EQ(Tick2Single(Ticks[1], T2::TPrice), 18004.56f);
    EXPECT_NE(Parser.MemoFlow.Lines().back().find("sensex 18004.56 Src C"), std::string::npos);
}

TEST_F(ParserBSE, IndexCodesComeFromTheirFile)
{
    // Written with the built-in table when missing, read from it afterwards.
    const TIniFile written(GetExePath() + "BSEIndexCodes.ini");
    const auto pairs = written.ReadSectionValues("BSEIndex");
    ASSERT_EQ(pairs.size(), 35u);
    EXPECT_EQ(pairs.front(), (std::pair<std::string, std::string>{"1", "13456"}));
    Feed(BSEIndexMessage(2012, {{1, 1810000, 1790000, 1795000, 1799000, 1800050}, {35}, {99}}));
    ASSERT_EQ(Indexes.size(), 3u);
    EXPECT_EQ(+Indexes[0].Exch, 'B');
    EXPECT_EQ(+Indexes[0].ScripNo, 13456);
    EXPECT_FLOAT_EQ(+Indexes[0].High, 18100.0f);
    EXPECT_FLOAT_EQ(+Indexes[0].Low, 17900.0f);
    EXPECT_FLOAT_EQ(+Indexes[0].Open, 17950.0f);
    EXPECT_FLOAT_EQ(+Indexes[0].Close, 17990.0f);
    EXPECT_FLOAT_EQ(+Indexes[0].Current, 18000.5f);
    EXPECT_EQ(+Indexes[1].ScripNo, 3251302);
    EXPECT_EQ(+Indexes[2].ScripNo, 0);
    EXPECT_EQ(Codes[2], "99");

    // An operator's file: codes in file order, the first pair of a code wins.
    Volume.Folder().Write("own.ini", "[BSEIndex]\r\n7=111\r\nname=5\r\n7=222\r\n8=\r\n");
    const TFormParserBSE own(Volume.Folder() / "own.ini");
    ASSERT_EQ(own.IndexCodes().size(), 3u);
    EXPECT_EQ(own.IndexScripNo(7), 111);
    EXPECT_EQ(own.IndexScripNo(0), 5) << "a key that is no number is code 0";
    EXPECT_EQ(own.IndexScripNo(8), 0);
}

TEST_F(ParserBSE, NewsVarAndTheExchangeTimeAreWrittenNotObeyed)
{
    Feed(Joined({BSENewsMessage("Circular 123\r\nforged line"), BSEVarMessage({{500, 1250, 1875}, {501, -5, 7}}),
                 BSESessionMessage(10901, 2)}));
    const std::string news = File(Parser.FrameNewsDump);
    EXPECT_NE(news.find("10:00:00 Circular 123  forged line\r\n"), std::string::npos);
    EXPECT_NE(news.find("10:00:00 Auction Session Changed to  : 2\r\n"), std::string::npos);
    EXPECT_EQ(File(Parser.FrameVarDump), "500,12.50,18.75,10:00:00\r\n501,-0.05, 0.07,10:00:00\r\n");
    // 10901 lies outside the usual range: noted in the error file.
    EXPECT_NE(File(Parser.FrameErrorDump).find("Msg 10901 size 6 Last 4444"), std::string::npos);

    // The exchange's time never sets the clock: with the switch the offset is shown and logged.
    Feed(BSETimeMessage(9, 58));
    EXPECT_TRUE(Parser.LabelClockOffset.empty());
    Parser.CheckBoxSetClock = true;
    Feed(BSETimeMessage(9, 58));
    EXPECT_EQ(Parser.LabelClockOffset, "Exchange time 09:58, clock -120 s");
    EXPECT_NE(Parser.MemoFlow.Lines().back().find("Clock,Exchange time 09:58"), std::string::npos);
    EXPECT_DOUBLE_EQ(Now(), At(10, 0, 0));

    Parser.ButtonResetVarFileClick(); // headless: the question is answered No
    EXPECT_FALSE(Parser.FrameVarDump.Open());
}
