// The NSE cash decoder's dispatch: time gate, quotes, index records and names, market
// status and news, posts, raw dump and bhav copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "feeds/nse/KxParserNSECM.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsDump.h"
#include "foundation/KxUtilsRegistry.h"
#include "tests/feeds/nse/KxNSETestLog.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEPacketBuilder.h"

namespace {

const TDateTime kDay = EncodeDate(2026, 1, 5);

TDateTime At(int hour, int minute, int second) { return kDay + EncodeTime(hour, minute, second, 0); }

std::vector<std::string> gPosts;

void RecordField(char exch, int32_t key, const char* code, int64_t value, TDateTime, char kind, const void*)
{
    gPosts.push_back(std::string(1, exch) + " " + std::to_string(key) + " " + code + " " + std::to_string(value) +
                     " " + kind);
}

void RecordStatus(char exch, const char* topic, const void*, int64_t value, TDateTime)
{
    gPosts.push_back(std::string(1, exch) + " " + topic + " " + std::to_string(value));
}

class ParserNSECM : public ::testing::Test {
protected:
    ParserNSECM()
    {
        gPosts.clear();
        Parser.OnMBPRecord = [this](const TQuoteRecord& q) { Quotes.push_back(q); };
        Parser.OnIndexRecord = [this](const TIndexRecord& r, std::string_view name) {
            Indexes.push_back(r);
            IndexNames.emplace_back(name);
        };
    }

    std::string IndexFile() const { return GetExePath() + "NSEIndexNames.ini"; }

    // One message in one plain packet, received at the given time.
    void Send(int16_t code, TDateTime logTime, const TBytes& body, TDateTime receiveTime = 0)
    {
        const TBytes packet =
            NSEPacket({{NSEMessage(kNSECMPolicy, 4, code, logTime > 0 ? NSELogTime(logTime) : 0, body), false}});
        Parser.ProcessData("test", 1, receiveTime > 0 ? receiveTime : At(12, 0, 0), packet.data(),
                           static_cast<int32_t>(packet.size()));
    }
    std::vector<std::string> Log() const { return LogWithoutTimes(Parser); }

    TTestVolume Volume;
    TFormParserNSECM Parser{GetExePath() + "NSEIndexNames.ini", GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.CM\\"};
    std::vector<TQuoteRecord> Quotes;
    std::vector<TIndexRecord> Indexes;
    std::vector<std::string> IndexNames;
};

TSimQuote Quote(int32_t token)
{
    TSimQuote q;
    q.Token = token;
    q.LastPrice = 10000;
    q.Volume = 10;
    return q;
}

TSimIndex Index(const std::string& name, int32_t current)
{
    TSimIndex x;
    x.Name = name;
    x.Current = current;
    x.Close = 100;
    return x;
}

} // namespace

TEST_F(ParserNSECM, TimeGateOpensOnceAtEightPastNine)
{
    Send(7208, At(9, 7, 59), NSEMBPBody({Quote(1)}));
    Send(7207, At(9, 7, 59), NSEIndexBody({Index("BANK NIFTY", 1)}));
    EXPECT_TRUE(Quotes.empty());
    EXPECT_TRUE(Indexes.empty());
    Send(7208, At(9, 8, 0), NSEMBPBody({Quote(2)}));
    Send(7208, At(9, 0, 0), NSEMBPBody({Quote(3)})); // the gate stays open
    ASSERT_EQ(Quotes.size(), 2u);
    EXPECT_EQ(+Quotes[1].Token, 3);
    // The quote time is the latest LogTime seen, not the message's own.
    EXPECT_NEAR(Quotes[1].RecordTime, At(9, 8, 0), 1e-9);
}

TEST_F(ParserNSECM, GateOpenedByMarketOpenOrByTheReceiveTime)
{
    Send(6511, At(9, 0, 0), NSEStatusBody(0, "open"));
    Send(7208, At(9, 0, 1), NSEMBPBody({Quote(1)}));
    EXPECT_EQ(Quotes.size(), 1u);

    TFormParserNSECM other(IndexFile(), GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.CM\\");
    int quotes = 0;
    other.OnMBPRecord = [&](const TQuoteRecord&) { ++quotes; };
    // No positive LogTime yet: the receive time decides.
    for (const TDateTime received : {At(9, 7, 0), At(10, 0, 0)}) {
        const TBytes packet = NSEPacket({{NSEMessage(kNSECMPolicy, 4, 7208, 0, NSEMBPBody({Quote(1)})), false}});
        other.ProcessData("test", 1, received, packet.data(), static_cast<int32_t>(packet.size()));
    }
    EXPECT_EQ(quotes, 1);
    EXPECT_TRUE(other.Latch);
}

TEST_F(ParserNSECM, MarketByPriceRecordCounts)
{
    Parser.Latch = true;
    Send(7208, At(10, 0, 0), NSEMBPBody({Quote(1), Quote(2)}));
    EXPECT_EQ(Quotes.size(), 2u);
    Send(7208, At(10, 0, 0), NSEMBPBody({Quote(1), Quote(2), Quote(3)})); // more than 2: ignored whole
    TBytes cut = NSEMBPBody({Quote(1), Quote(2)});
    cut.resize(cut.size() - 1); // announces more than it holds
    Send(7208, At(10, 0, 0), cut);
    EXPECT_EQ(Quotes.size(), 2u);
    EXPECT_EQ(Log(), std::vector<std::string>{"7208 Short body 425 for 2 records"});
    Parser.CheckBoxParseMBP = false;
    Send(7208, At(10, 0, 0), NSEMBPBody({Quote(1)}));
    EXPECT_EQ(Quotes.size(), 2u);
}

TEST_F(ParserNSECM, IndexNamesTableIsWrittenWhenMissingAndMatchedLoosely)
{
    const TIniFile ini(IndexFile());
    const auto values = ini.ReadSectionValues("NSEIndex");
    ASSERT_EQ(values.size(), 40u);
    EXPECT_EQ(values.front().first, "S&P CNX NIFTY");
    EXPECT_EQ(values.back(), (std::pair<std::string, std::string>{"NV20", "3259227"}));

    EXPECT_EQ(Parser.IndexScripNo(" bank nifty "), 35466);
    EXPECT_EQ(Parser.IndexScripNo("CNX NIFTY"), 8699);
    EXPECT_EQ(Parser.IndexScripNo("S&P CNX NIFTY"), 8699);
    EXPECT_EQ(Parser.IndexScripNo("NO SUCH INDEX"), 0);

    // An existing file is read as it is; an empty one gives an empty table.
    Volume.Folder().Write("bin/NSEIndexNames.ini", "[NSEIndex]\nMy Index=77\n");
    TFormParserNSECM custom(IndexFile(), GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.CM\\");
    EXPECT_EQ(custom.IndexScripNo("MY INDEX"), 77);
    EXPECT_EQ(custom.IndexScripNo("BANK NIFTY"), 0);
    Volume.Folder().Write("bin/NSEIndexNames.ini", "");
    TFormParserNSECM empty(IndexFile(), GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.CM\\");
    EXPECT_TRUE(empty.IndexNames().empty());
}

TEST_F(ParserNSECM, IndexRecordsAndTheirFieldPosts)
{
    Parser.Latch = true;
    Parser.FieldPostHook = RecordField;
    TSimIndex bank = Index("bank nifty", 1234567);
    bank.MarketCap = 42;
    const TDateTime received = At(11, 0, 0);
    Send(7216, At(11, 0, 0), NSEIndexBody({bank, Index("NEW INDEX", 5)}), received);
    ASSERT_EQ(Indexes.size(), 2u);
    EXPECT_EQ(+Indexes[0].ScripNo, 35466);
    EXPECT_FLOAT_EQ(Indexes[0].Current, 123.4567f);
    EXPECT_DOUBLE_EQ(Indexes[0].RecordTime, received);
    EXPECT_EQ(IndexNames[0], "BANK NIFTY");
    EXPECT_EQ(+Indexes[1].ScripNo, 0); // raised with scrip 0; the producer decides
    EXPECT_EQ(IndexNames[1], "NEW INDEX");
    EXPECT_TRUE(gPosts.empty()); // 7216 posts nothing

    Send(7207, At(11, 0, 0), NSEIndexBody({bank}));
    EXPECT_FLOAT_EQ(Indexes[2].Current, 12345.67f);
    EXPECT_EQ(gPosts, (std::vector<std::string>{"N 20009 PC 10000 I", "N 20009 OP 0 I", "N 20009 HI 0 I",
                                                "N 20009 LO 0 I", "N 20009 LR 123456700 I", "N 20009 YH 0 I",
                                                "N 20009 YL 0 I", "N 20009 MC 420000 I"}));

    std::vector<TSimIndex> eight(8, bank);
    Send(7207, At(11, 0, 0), NSEIndexBody(eight));
    EXPECT_EQ(Indexes.size(), 3u);
}

TEST_F(ParserNSECM, MarketStatusNewsAndPosts)
{
    Parser.StatusPostHook = RecordStatus;
    std::vector<std::string> texts;
    Parser.OnPostText = [&](char, const std::string& topic, int32_t n, const std::string& text) {
        texts.push_back(topic + " " + std::to_string(n) + " " + text);
    };
    Send(6571, At(9, 1, 0), NSEStatusBody(0, "  Preopen closed  "), At(9, 1, 2));
    EXPECT_TRUE(Parser.Latch);
    Send(6511, At(9, 15, 0), NSEStatusBody(3, "Auction open"));
    Send(6531, At(9, 15, 0), NSEStatusBody(3, "no post for this one"));
    Send(6501, At(9, 15, 0), NSEJournalBody("ABC", "Journal text"));
    Send(6581, At(9, 15, 0), TBytes(40, 0)); // shorter than the 261 bytes read: the rest reads 0

    EXPECT_EQ(gPosts, (std::vector<std::string>{"N nse.normal.preopen. 0", "N nse.auction.open. 10000"}));
    EXPECT_EQ(Log().at(0), "MarketStatus 09:01:02 6571   0 Preopen closed");
    EXPECT_EQ(texts.at(1), "news.nse.Status 0 Preopen closed");
    EXPECT_EQ(texts.at(5), "news.nse.Status 0 no post for this one");
    EXPECT_EQ(texts.at(6), "news.nse.ABC 0 Journal text");
    EXPECT_EQ(texts.at(7), "news.nse.AuctionStatus 0 ");

    const std::string news = Volume.Folder().Read(
        Parser.FrameNewsDump.GetFileName(true).substr(Volume.Folder().Path().size() + 1));
    EXPECT_NE(news.find("\",\"ABC\",\"Journal text\"\r\n"), std::string::npos) << news;
}

TEST_F(ParserNSECM, RoundRobinAndTickerPosts)
{
    Parser.FieldPostHook = RecordField;
    TBytes rr(2 + 80, 0);
    rr[1] = 1;
    rr[3] = 9; // token 9
    rr[2 + 2 + 2 + 3] = 5;   // best buy quantity 5
    rr[2 + 2 + 2 + 7] = 200; // best buy price 2.00
    Parser.CheckBoxParseRR = true;
    Send(7201, At(10, 0, 0), rr);
    EXPECT_EQ(gPosts, (std::vector<std::string>{"N 9 B1 20000 R", "N 9 M1 50000 R", "N 9 O1 0 R", "N 9 N1 0 R",
                                                "N 9 LR 0 R"}));
    gPosts.clear();
    Parser.FiveBidOffers = true;
    Send(7201, At(10, 0, 0), rr);
    EXPECT_EQ(gPosts.size(), 15u);

    gPosts.clear();
    TBytes ticker(2 + 16, 0);
    ticker[1] = 1;
    ticker[3] = 7;
    ticker[2 + 7] = 3;
    Send(7202, At(10, 0, 0), ticker);
    EXPECT_EQ(gPosts, (std::vector<std::string>{"N 7 FP 30000 T", "N 7 FQ 0 T", "N 20000 MI 0 T"}));
    gPosts.clear();
    Parser.CheckBoxParseTicker = false;
    Send(7202, At(10, 0, 0), ticker);
    EXPECT_TRUE(gPosts.empty());
}

TEST_F(ParserNSECM, UnknownCodesIndustryIndexAndDeliveryEvent)
{
    int deliveries = 0;
    Parser.OnPacketEvent = [&](const std::string& exchange, const std::string& topic) {
        EXPECT_EQ(exchange, "NSE");
        EXPECT_EQ(topic, "datapacket.over.");
        ++deliveries;
    };
    Parser.Latch = true;
    Send(9999, At(10, 0, 0), TBytes(3, 0));
    Send(7305, At(10, 0, 0), {});
    Send(7203, At(10, 0, 0), NSEIndustryIndexBody({{" banks ", 1234}}));
    EXPECT_EQ(deliveries, 3);
    EXPECT_EQ(Log(), (std::vector<std::string>{"TransCode 9999 MS 43 DS 3", "BANKS", "7203 BANKS 1234"}));
}

TEST_F(ParserNSECM, RawDumpRecordsEveryDeliveryAsAChunk)
{
    Parser.SetCheckBoxSaveRaw(true);
    EXPECT_EQ(ReadUserInt("CMSaveRaw", 0), 1);
    Send(9999, At(10, 0, 0), {});
    Send(9999, At(10, 0, 0), TBytes(5, 1));
    const std::string file = Parser.FrameDumpFileRaw.GetFileName(false);
    EXPECT_NE(file.find("/VarnholtSoftware/Data/rawdata/NSECM/"), std::string::npos) << file;
    std::vector<int32_t> lengths;
    TDumpDecoder decoder;
    decoder.OnChunk = [&](const std::string&, int32_t, TDateTime, const uint8_t*, int32_t n) { lengths.push_back(n); };
    const std::string bytes = Volume.Folder().Read(file.substr(Volume.Folder().Path().size() + 1));
    decoder.Feed(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(lengths, (std::vector<int32_t>{6 + 48, 6 + 48 + 5}));
}

TEST_F(ParserNSECM, BhavCopyFileStartedByTheFirstJournal)
{
    Parser.SetCheckBoxBhavcopy(true);
    TSimQuote q = Quote(1);
    q.Open = 10050;
    q.High = 10200;
    q.Low = 9900;
    q.Close = 9800;
    q.AvgPrice = 10000;
    const TBytes one = NSEBhavCopyBody({q}, "eq", {"abc"});
    Send(1833, At(16, 0, 0), one); // not enabled: nothing at all
    EXPECT_TRUE(Log().empty());

    Parser.EnableBhavCopy(true);
    EXPECT_TRUE(Parser.CheckBoxBhavcopyVisible);
    Send(1833, At(16, 0, 0), one); // before the file is started
    EXPECT_EQ(Log(), std::vector<std::string>{"1833 Exception Bhav copy file not started"});

    Send(6501, At(16, 0, 0), NSEJournalBody("BCP", "bhav copy follows"), At(16, 0, 1));
    EXPECT_EQ(Parser.BhavCopyFile, GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.CM\\Pd050126.csv");
    Send(1833, At(16, 0, 0), one);
    Send(1833, At(16, 0, 0), NSEBhavCopyBody(std::vector<TSimQuote>(8, q), "EQ", {})); // 8 records: nothing
    Send(6501, At(16, 0, 0), NSEJournalBody("BCP", "a second journal starts nothing"));

    const std::string text = Volume.Folder().Read("VarnholtSoftware/Data/Raw/BhavCopy/NSE.CM/Pd050126.csv");
    EXPECT_EQ(text, "MKT,SERIES,SYMBOL,SECURITY,PREV_CL_PR,OPEN_PRICE,HIGH_PRICE,LOW_PRICE,CLOSE_PRICE,NET_TRDVAL,"
                    "NET_TRDQTY,IND_SEC,CORP_IND,TRADES,HI_52_WK,LO_52_WK\r\n"
                    "N,EQ,ABC,,98.00,100.50,102.00,99.00,100.00,1000.00,10,N,,,102.00,99.00\r\n");
}
