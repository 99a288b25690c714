// The NSE F&O and currency decoders: what each does with its messages, side by side where
// the two share a rule and apart where they differ (quotes, ticker, ignored codes, status
// topics, bhav copies).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "feeds/nse/KxParserNSECurFut.h"
#include "feeds/nse/KxParserNSEFOMay07.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"
#include "tests/feeds/nse/KxNSETestLog.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEPacketBuilder.h"

namespace {

const TDateTime kDay = EncodeDate(2026, 1, 5);
TDateTime At(int hour, int minute, int second) { return kDay + EncodeTime(hour, minute, second, 0); }

std::vector<std::string> gPosts;

void RecordField(char exch, int32_t key, const char* code, int64_t value, TDateTime, char kind, const void*)
{
    gPosts.push_back(Format("%c %d %s %lld %c", exch, key, code, static_cast<long long>(value), kind));
}

void RecordStatus(char exch, const char* topic, const void*, int64_t value, TDateTime)
{
    gPosts.push_back(Format("%c %s %lld", exch, topic, static_cast<long long>(value)));
}

// Either member with every event written down as a line.
struct TMember {
    explicit TMember(bool currency)
    {
        gPosts.clear();
        if (currency) {
            auto* p = new TFormParserNSECurFut(GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.CD\\");
            p->OnMBPRecord = [this](const TShortQuoteRecord& q, const TQuoteOrders& o) {
                Short.push_back(q);
                Orders.push_back(o);
            };
            Parser.reset(p);
        } else {
            auto* p = new TFormParserNSEFO(GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.FO\\");
            p->OnMBPRecord = [this](const TQuoteRecord& q) { Quotes.push_back(q); };
            p->OnTickerOI = [this](int32_t token, int32_t oi, TDateTime time, int32_t high, int32_t low) {
                Events.push_back(Format("ticker %d %d %s %d %d", token, oi, FormatDateTime("hh:nn:ss", time).c_str(),
                                        high, low));
            };
            Parser.reset(p);
        }
        Parser->OnOIRecord = [this](int32_t token, int32_t oi, TDateTime time) {
            Events.push_back(Format("oi %d %d %s", token, oi, FormatDateTime("hh:nn:ss", time).c_str()));
        };
        Parser->OnSpreadRecord = [this](const TSpreadRecord& s) { Spreads.push_back(s); };
        Parser->FieldPostHook = RecordField;
        Parser->StatusPostHook = RecordStatus;
    }
    const TNSEFamilyPolicy& Policy() const { return Parser->Policy; }

    void Send(int16_t code, const TBytes& body, TDateTime logTime = At(10, 0, 0))
    {
        const TBytes packet =
            NSEPacket({{NSEMessage(Policy(), NSEMarketType(Policy()), code, NSELogTime(logTime), body), false}});
        Parser->ProcessData("test", 1, At(10, 0, 0), packet.data(), static_cast<int32_t>(packet.size()));
    }
    std::vector<std::string> Log() const { return LogWithoutTimes(*Parser); }

    std::unique_ptr<TParserNSEFOBase> Parser;
    std::vector<std::string> Events;
    std::vector<TQuoteRecord> Quotes;
    std::vector<TShortQuoteRecord> Short;
    std::vector<TQuoteOrders> Orders;
    std::vector<TSpreadRecord> Spreads;
};

class ParserNSEFO : public ::testing::Test {
protected:
    // A file the system names by its system path or by its path on the volume.
    std::string ReadFile(const std::string& file) const
    {
        const std::string path = VolumePath(file);
        return Volume.Folder().Read(path.substr(Volume.Folder().Path().size() + 1));
    }
    TTestVolume Volume;
};

TSimMarketWatch Watch(int32_t token)
{
    TSimMarketWatch w;
    w.Token = token;
    w.OpenInterest = 4500;
    for (int l = 0; l < 3; ++l)
        w.Levels[l] = {100 * (l + 1), 12345 + l, 200, 12355, 12350, l == 1 ? 0 : NSELogTime(At(9, 30, l))};
    return w;
}

} // namespace

TEST_F(ParserNSEFO, OpenInterestAndMarketWatchGiveOneEventPerRecordAndLevel)
{
    for (const bool currency : {false, true}) {
        SCOPED_TRACE(currency ? "currency" : "F&O");
        TMember m(currency);
        const char letter = currency ? 'U' : 'F';

        // 20 bytes: two records, the last 4 bytes ignored; 80 records are more than a message holds.
        TBytes oi = NSEOIBody({{70001, 300}, {70002, 0}});
        oi.resize(20);
        m.Send(7130, oi);
        std::vector<TSimOI> tooMany(80, TSimOI{70001, 1});
        m.Send(7130, NSEOIBody(tooMany));
        EXPECT_EQ(m.Events, (std::vector<std::string>{"oi 70001 300 10:00:00", "oi 70002 0 10:00:00"}));
        EXPECT_EQ(gPosts.at(0), Format("%c 70001 OI 3000000 I", letter));

        // Three levels with the five-level switch, each at its own trade time (or the
        // message's when it has none); the prices in the posts in the member's unit.
        m.Events.clear();
        gPosts.clear();
        m.Parser->CheckBoxParseRR = true;
        m.Parser->FiveBidOffers = true;
        m.Send(7201, NSEMarketWatchBody({Watch(70001)}));
        EXPECT_EQ(m.Events, (std::vector<std::string>{"oi 70001 4500 09:30:00", "oi 70001 4500 10:00:00",
                                                      "oi 70001 4500 09:30:02"}));
        const long long price = currency ? 123450 : 1234500; // 12345 / 1,000 or / 100, in ten-thousandths
        EXPECT_EQ(gPosts.at(0), Format("%c 70001 B1 %lld R", letter, price));
        EXPECT_EQ(gPosts.at(1), Format("%c 70001 M1 1000000 R", letter));
        EXPECT_EQ(gPosts.at(4), Format("%c 70001 LR %lld R", letter, currency ? 123500LL : 1235000LL));
        EXPECT_EQ(gPosts.at(5), Format("%c 70001 OI 45000000 R", letter));
        EXPECT_EQ(gPosts.size(), 16u); // LR with level 1 only

        // Off by default: the market watch is not read.
        m.Events.clear();
        m.Parser->CheckBoxParseRR = false;
        m.Send(7201, NSEMarketWatchBody({Watch(70001)}));
        EXPECT_TRUE(m.Events.empty());
    }
}

TEST_F(ParserNSEFO, TheTickerRaisesTickerOpenInterestOnFAndOAndOpenInterestOnCurrency)
{
    for (const bool currency : {false, true}) {
        TMember m(currency);
        m.Send(7202, NSETickerBody({{70001, 12345, 50, 900, 950, 850}}));
        EXPECT_EQ(m.Events, std::vector<std::string>{currency ? "oi 70001 900 10:00:00"
                                                              : "ticker 70001 900 10:00:00 950 850"});
        EXPECT_EQ(gPosts, (std::vector<std::string>{Format("%c 70001 FP 123450000 T", currency ? 'U' : 'F'),
                                                    Format("%c 70001 FQ 500000 T", currency ? 'U' : 'F'),
                                                    Format("%c 70001 OI 9000000 T", currency ? 'U' : 'F'),
                                                    Format("%c 70001 OH 9500000 T", currency ? 'U' : 'F'),
                                                    Format("%c 70001 OL 8500000 T", currency ? 'U' : 'F')}));
        // 18 records are more than a message holds.
        m.Events.clear();
        m.Send(7202, NSETickerBody(std::vector<TSimTicker>(18, TSimTicker{70001, 1, 1, 1, 1, 1})));
        EXPECT_TRUE(m.Events.empty());
    }
}

TEST_F(ParserNSEFO, QuotesInTheMembersRecords)
{
    TSimQuote q;
    q.Token = 70001; // 32 bits on the derivatives wire
    q.Volume = 10;
    q.LastPrice = 829'500'000;
    q.LastQty = 3;
    q.LastTradeTime = NSELogTime(At(9, 59, 58));
    q.AvgPrice = 829'500'000;
    q.Bids[0] = {100, 829'400'000, 7};
    q.Offers[0] = {200, 829'600'000, -2}; // the orders are 16 bits on the wire, widened
    q.Close = 820'000'000;
    q.High = -1;

    // F&O: TQuoteRecord, prices in hundredths, no time gate at 09:00.
    TMember fo(false);
    TSimQuote small = q;
    small.LastPrice = 12345;
    small.AvgPrice = 12345;
    fo.Send(7208, NSEMBPBody({small}, kFOMBPLayout), At(9, 0, 0));
    ASSERT_EQ(fo.Quotes.size(), 1u);
    EXPECT_EQ(+fo.Quotes[0].Exch, 'F');
    EXPECT_EQ(+fo.Quotes[0].Token, 70001);
    EXPECT_FLOAT_EQ(fo.Quotes[0].LastPrice, 123.45f);
    EXPECT_EQ(TDateTime{fo.Quotes[0].LastTradeTime}, At(9, 59, 58));
    EXPECT_EQ(TDateTime{fo.Quotes[0].RecordTime}, At(9, 0, 0));
    EXPECT_EQ(+fo.Quotes[0].TradedValue, 12'345'000); // 123.45 x 10

    // Currency: the short record, prices in ten-millionths, the orders beside it.
    TMember cf(true);
    cf.Send(7208, NSEMBPBody({q, q}, kFOMBPLayout));
    ASSERT_EQ(cf.Short.size(), 2u);
    const TShortQuoteRecord& s = cf.Short[0];
    EXPECT_EQ(+s.Exch, 'F');
    EXPECT_FLOAT_EQ(s.LastPrice, 82.95f);
    EXPECT_FLOAT_EQ(s.AvgPrice, 82.95f);
    EXPECT_FLOAT_EQ(s.Close, 82.0f);
    EXPECT_EQ(+s.High, 0.0f);
    EXPECT_EQ(+s.TradedValue, 8'295'000'000); // 82.95 x 1,000 x 10 = 829,500.0000
    EXPECT_FLOAT_EQ(s.BidPrice[0], 82.94f);
    EXPECT_EQ(+s.OfferQty[0], 200);
    EXPECT_EQ(+s.Flag, ' ');
    EXPECT_EQ(cf.Orders[0][0], 7);
    EXPECT_EQ(cf.Orders[0][5], -2);

    // Three records are more than a message holds; unchecked, nothing is read.
    cf.Send(7208, NSEMBPBody({q, q, q}, kFOMBPLayout));
    cf.Parser->CheckBoxParseMBP = false;
    cf.Send(7208, NSEMBPBody({q}, kFOMBPLayout));
    EXPECT_EQ(cf.Short.size(), 2u);
}

TEST_F(ParserNSEFO, EachMemberDropsItsOwnCodesAndReportsTheRest)
{
    struct TCase {
        int16_t Code;
        bool FOUnknown;
        bool CurrencyUnknown;
    };
    for (const TCase& c : {TCase{7207, true, false}, TCase{7213, true, false}, TCase{7216, true, false},
                           TCase{6541, false, true}, TCase{7732, false, true}, TCase{7210, false, false},
                           TCase{9999, true, true}}) {
        for (const bool currency : {false, true}) {
            TMember m(currency);
            m.Send(c.Code, TBytes(12, 0));
            const std::vector<std::string> unknown{Format("TransCode %d MS 52 DS 12 Last 0", c.Code)};
            EXPECT_EQ(m.Log(), (currency ? c.CurrencyUnknown : c.FOUnknown) ? unknown : std::vector<std::string>{})
                << c.Code << (currency ? " currency" : " F&O");
            EXPECT_EQ(m.Parser->Stats.MsgName, c.Code);
        }
    }

    // With "Show" the F&O decoder lists every code but 7208; the currency decoder does not.
    for (const bool currency : {false, true}) {
        TMember m(currency);
        m.Parser->CheckBoxShow = true;
        m.Send(7210, TBytes(12, 0));
        m.Send(7208, NSEMBPBody({}, kFOMBPLayout));
        EXPECT_EQ(m.Parser->MemoLogs.Lines(), currency ? std::vector<std::string>{} : std::vector<std::string>{"7210"});
    }
}

TEST_F(ParserNSEFO, MarketStatusPostsUnderTheMembersTopics)
{
    struct TCase {
        int16_t Code;
        int16_t Kind;
        const char* Topic; // nullptr: no post
    };
    const TCase cases[] = {{6511, 0, "normal.open."},     {6521, 0, "normal.close."},     {6522, 0, "normal.postclose."},
                           {6531, 0, "normal.preopen."},  {6571, 0, "normal.preopenClose."}, {6511, 3, "auction.open."},
                           {6521, 3, "auction.close."},   {6531, 3, nullptr},            {6511, 1, nullptr}};
    for (const bool currency : {false, true}) {
        TMember m(currency);
        std::vector<std::string> expected;
        for (const TCase& c : cases) {
            m.Send(c.Code, NSEStatusBody(m.Policy(), c.Kind, "Market state"));
            if (c.Topic)
                expected.push_back(std::string("F ") + (currency ? "NCF." : "nfo.") + c.Topic + " 10000");
        }
        EXPECT_EQ(gPosts, expected);
        EXPECT_TRUE(m.Log().empty()) << "a news line, no log line";
        const std::string news = ReadFile(m.Parser->FrameNewsDump.GetFileName(true));
        EXPECT_NE(news.find("\",\"Status\",\"Market state\""), std::string::npos);
    }
}

TEST_F(ParserNSEFO, SpreadRecordsAreRaisedInHostOrder)
{
    TSimSpread s;
    s.Token1 = 70001;
    s.Token2 = 70002;
    s.TradedVolume = 40;
    s.Buy = {100, -25, 5};
    s.Sell = {200, 30, 6};
    s.Open = -10;
    s.High = 45;
    s.Low = -30;
    s.LastPrice = 15;
    s.LastUpdateTime = NSELogTime(At(10, 0, 1));
    for (const bool currency : {false, true}) {
        TMember m(currency);
        m.Send(7211, NSESpreadBody(s));
        m.Send(7211, TBytes(100, 0)); // shorter than the record: reported, not read
        ASSERT_EQ(m.Spreads.size(), 1u);
        const TSpreadRecord& r = m.Spreads[0];
        EXPECT_EQ(+r.Token1, 70001);
        EXPECT_EQ(+r.Token2, 70002);
        EXPECT_EQ(+r.TradedVolume, 40);
        EXPECT_EQ(+r.Buy[0].Orders, 5);
        EXPECT_EQ(+r.Buy[0].Qty, 100);
        EXPECT_EQ(+r.Buy[0].Price, -25);
        EXPECT_EQ(+r.Sell[0].Price, 30);
        EXPECT_EQ(+r.Low, -30);
        EXPECT_EQ(+r.LastPrice, 15);
        EXPECT_EQ(+r.LastUpdateTime, NSELogTime(At(10, 0, 1)));
        EXPECT_EQ(m.Log().size(), 1u);
        EXPECT_EQ(m.Log()[0].rfind("7211 Short body 100 for 1 records", 0), 0u);
    }
}

TEST_F(ParserNSEFO, BhavCopyFilesOfEachMember)
{
    TSimFOBhavCopy future{"futstk", "abc", NSELogTime(EncodeDate(2026, 1, 29)), 0, "XX", 10000, 10500, 9900, 10200,
                          750,      7650000.0, 10100, 1234, 1000};
    TSimFOBhavCopy option = future;
    option.Instrument = "OPTIDX";
    option.StrikePrice = 1050000;
    option.OptionType = "CE";
    TSimFOBhavCopy other = future;
    other.Instrument = "FUTCUR";

    // F&O: nothing before the first journal message starts the files; then one line per
    // future or option; the columns the feed has no value for stay empty.
    TMember fo(false);
    fo.Parser->EnableBhavCopy(true);
    fo.Parser->SetCheckBoxBhavcopy(true);
    fo.Send(1833, NSEFOBhavCopyBody({future}));
    EXPECT_EQ(fo.Log().at(0).rfind("1833 Exception Bhav copy file not started", 0), 0u) << fo.Log().at(0);
    fo.Send(6501, NSEJournalBody(fo.Policy(), "SYS", "Bhav copy follows"));
    fo.Send(1833, NSEFOBhavCopyBody({future, option, other}));
    auto* f = static_cast<TFormParserNSEFO*>(fo.Parser.get());
    EXPECT_EQ(f->FuturesBhavCopyFile, GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.FO\\fo05012026.csv");
    EXPECT_EQ(ReadFile((f->FuturesBhavCopyFile)),
              "INSTRUMENT,    SYMBOL,  EXP_DATE, OPEN_PRICE,   HI_PRICE,   LO_PRICE,CLOSE_PRICE,      OPEN_INT*,"
              "           TRD_VAL,          TRD_QTY,       NO_OF_CONT,      NO_OF_TRADE\r\n"
              "FUTSTK    ,ABC       ,29/01/2026,     100.00,     105.00,      99.00,     102.00,000000000001234,"
              "          76500.00,              750,,\r\n");
    EXPECT_EQ(ReadFile((f->OptionsBhavCopyFile)),
              "INSTRUMENT,    SYMBOL,  EXP_DATE,  STR_PRICE, OPT_TYPE, OPEN_PRICE,   HI_PRICE,   LO_PRICE,CLOSE_PRICE,"
              "      OPEN_INT*,          TRD_QTY,       NO_OF_CONT,      NO_OF_TRADE,        NOTION_VAL,            PR_VAL\r\n"
              "OPTIDX    ,ABC       ,29/01/2026,   10500.00,CE       ,     100.00,     105.00,      99.00,     102.00,"
              "           1234,              750,,,          76500.00,\r\n");

    // Currency: one file, a name in its header for every value of a line, every instrument.
    TMember cf(true);
    cf.Parser->EnableBhavCopy(true);
    cf.Parser->SetCheckBoxBhavcopy(true);
    cf.Send(6501, NSEJournalBody(cf.Policy(), "SYS", "Bhav copy follows"));
    cf.Send(1833, NSEFOBhavCopyBody({future, other}));
    std::vector<TSimFOBhavCopy> eight(8, future);
    cf.Send(1833, NSEFOBhavCopyBody(eight)); // more than a message holds
    auto* c = static_cast<TFormParserNSECurFut*>(cf.Parser.get());
    EXPECT_EQ(c->BhavCopyFile, GetDataRootFolder() + "\\Raw\\BhavCopy\\NSE.CD\\cf05Jan2026bhavcopy.csv");
    EXPECT_EQ(ReadFile((c->BhavCopyFile)),
              "INSTRUMENT,SYMBOL,EXPIRY_DT,STRIKE_PR,OPTION_TYP,OPEN,HIGH,LOW,CLOSE,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,"
              "OPENINT,PREVOPENINT\r\n"
              "FUTSTK,ABC,29-Jan-2026,0.00,XX,100.00,105.00,99.00,102.00,101.00,750,76500.00,1234,1000\r\n"
              "FUTCUR,ABC,29-Jan-2026,0.00,XX,100.00,105.00,99.00,102.00,101.00,750,76500.00,1234,1000\r\n");
}
