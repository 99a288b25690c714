// The Tick2 producers: the model's records per quote and index, batching and names (on the
// NSE cash member), then where the F&O, currency and NCDEX members differ: the records of
// their quotes, open interest and spreads, their masters and their tail batches.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "feeds/masters/KxSegmentMasters.h"
#include "feeds/nse/KxNSEFOStructuresConversions.h"
#include "feeds/producers/KxTick2Producers.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxSimMasters.h"

namespace {

const TDateTime kDay = EncodeDate(2026, 1, 5);

struct TBatch {
    std::string Name;
    int32_t PacketNo;
    std::vector<TTick2> Records;
};

class NSECM2Tick2 : public ::testing::Test {
protected:
    NSECM2Tick2()
    {
        SetCurrentClock(&Clock);
        WriteVolumeMaster("NSE", {SimMasterRecord(500001, 1001, "ABC", "EQ"), SimMasterRecord(500002, 1002, "DEF", "EQ")});
        Producer = std::make_unique<TFormNseCM2Tick2>();
        Producer->Start();
        Producer->OnTick2Packet = [this](uint8_t zero, char kind, const std::string& name, TMemoryStream& stream,
                                         int32_t packetNo, uint8_t& result) {
            EXPECT_EQ(zero, 0);
            EXPECT_EQ(kind, 'R');
            EXPECT_EQ(result, 0);
            EXPECT_EQ(stream.Position(), 0u);
            TBatch b{name, packetNo, std::vector<TTick2>(stream.Size() / sizeof(TTick2))};
            std::memcpy(b.Records.data(), stream.Memory(), stream.Size());
            Batches.push_back(std::move(b));
        };
    }
    ~NSECM2Tick2() override { SetCurrentClock(nullptr); }

    // The records of the quote, sent out at once.
    std::vector<TTick2> Records(const TQuoteRecord& q)
    {
        Batches.clear();
        Producer->HandleMBPRecord(q);
        Clock.Advance(300);
        Producer->HandlePacketEvent("NSE", "datapacket.over.");
        return Batches.empty() ? std::vector<TTick2>{} : Batches.back().Records;
    }
    std::string Kinds(const std::vector<TTick2>& records) const
    {
        std::string k;
        for (const TTick2& r : records)
            k += r.Kind;
        return k;
    }

    FixedClock Clock{kDay + 0.5, 1'000'000};
    TTestVolume Volume;
    std::unique_ptr<TFormNseCM2Tick2> Producer;
    std::vector<TBatch> Batches;
};

TQuoteRecord QuietQuote(int32_t token)
{
    TQuoteRecord q;
    std::memset(&q, 0, sizeof q);
    q.Kind = 'M';
    q.Exch = 'N';
    q.Token = token;
    q.RecordTime = kDay + EncodeTime(10, 0, 0, 0);
    q.LastTradeTime = kDay + EncodeTime(9, 59, 58, 0);
    q.Close = 1500.5f;
    q.BidPrice[0] = 1500.0f;
    q.BidQty[0] = 200;
    q.OfferPrice[0] = 1501.0f;
    q.OfferQty[0] = 300;
    return q;
}

} // namespace

TEST_F(NSECM2Tick2, QuoteWithoutTradesGivesCloseAndCompactDepth)
{
    const auto r = Records(QuietQuote(1001));
    ASSERT_EQ(Kinds(r), "C1");
    EXPECT_EQ(r[0].Exch, 'N');
    EXPECT_EQ(r[0].Mark, 'R');
    EXPECT_EQ(+r[0].ScripNo, 500001);
    EXPECT_EQ(+r[0].Time, DateTimeToEpochSeconds(kDay + EncodeTime(10, 0, 0, 0)));
    EXPECT_EQ(Tick2Int(r[0], 11), 0);
    EXPECT_FLOAT_EQ(Tick2Single(r[0], T2::CPrevClose), 1500.5f);
    EXPECT_FLOAT_EQ(Tick2Single(r[1], T2::LBidPrice), 1500.0f);
    EXPECT_FLOAT_EQ(Tick2Single(r[1], T2::LOfferPrice), 1501.0f);
    EXPECT_EQ(Tick2Get<uint16_t>(r[1], T2::LBidQty), 200);
    EXPECT_EQ(Tick2Get<uint16_t>(r[1], T2::LOfferQty), 300);
}

TEST_F(NSECM2Tick2, DeepLevelsAndFiveLevelsUseThePairForm)
{
    TQuoteRecord q = QuietQuote(1001);
    q.BidQty[0] = 70000;
    q.BidOrders[0] = 12;
    auto r = Records(q);
    ASSERT_EQ(Kinds(r), "CQQ");
    EXPECT_EQ(Tick2Get<char>(r[1], T2::QSide), 'B');
    EXPECT_EQ(Tick2Get<uint8_t>(r[1], T2::QLevel), 1);
    EXPECT_FLOAT_EQ(Tick2Single(r[1], T2::QPrice), 1500.0f);
    EXPECT_EQ(Tick2Int(r[1], T2::QQty), 70000);
    EXPECT_EQ(Tick2Get<int16_t>(r[1], T2::QOrders), 12);
    EXPECT_EQ(Tick2Get<char>(r[2], T2::QSide), 'O');
    EXPECT_EQ(Tick2Int(r[2], T2::QQty), 300);

    Producer->FiveBidOffers = true;
    r = Records(QuietQuote(1001));
    ASSERT_EQ(Kinds(r), "CQQQQQQQQQQ");
    EXPECT_EQ(Tick2Get<uint8_t>(r[10], T2::QLevel), 5);
    EXPECT_EQ(Tick2Get<char>(r[10], T2::QSide), 'O');
}

TEST_F(NSECM2Tick2, TradeTotalsAndDayRange)
{
    TQuoteRecord q = QuietQuote(1002);
    q.Volume = 5000;
    q.LastPrice = 100.0f;
    q.LastQty = 7;
    q.TradedValue = 0x0000000100000002LL;
    q.AvgPrice = 99.5f;
    q.TotalBuyQty = 11;
    q.TotalSellQty = 22;
    q.Open = 98.0f;
    Producer->CheckBoxTotalBS = true;
    const auto r = Records(q);
    ASSERT_EQ(Kinds(r), "CTXDP1");
    const int32_t tradeTime = DateTimeToEpochSeconds(q.LastTradeTime);
    EXPECT_EQ(+r[1].Time, tradeTime);
    EXPECT_FLOAT_EQ(Tick2Single(r[1], T2::TPrice), 100.0f);
    EXPECT_EQ(Tick2Int(r[1], T2::TLastQty), 7);
    EXPECT_EQ(Tick2Int(r[1], T2::TTotalQty), 5000);
    EXPECT_EQ(r[1].Flag, 'T');
    EXPECT_EQ(+r[2].Time, tradeTime);
    EXPECT_EQ(Tick2Get<int64_t>(r[2], T2::XTradedValue), 0x0000000100000002LL);
    // High and low of 0: the last price stands for both.
    EXPECT_FLOAT_EQ(Tick2Single(r[3], T2::DOpen), 98.0f);
    EXPECT_FLOAT_EQ(Tick2Single(r[3], T2::DHigh), 100.0f);
    EXPECT_FLOAT_EQ(Tick2Single(r[3], T2::DLow), 100.0f);
    EXPECT_EQ(+r[4].Time, DateTimeToEpochSeconds(q.RecordTime));
    EXPECT_FLOAT_EQ(Tick2Single(r[4], T2::PAvgPrice), 99.5f);
    EXPECT_EQ(Tick2Int(r[4], T2::PBuyQty), 11);
    EXPECT_EQ(Tick2Int(r[4], T2::PSellQty), 22);
    EXPECT_EQ(r[4].Flag, 'P');

    q.High = 120.0f;
    q.Low = 90.0f;
    const auto ranged = Records(q);
    EXPECT_FLOAT_EQ(Tick2Single(ranged[3], T2::DHigh), 120.0f);
    EXPECT_FLOAT_EQ(Tick2Single(ranged[3], T2::DLow), 90.0f);
}

TEST_F(NSECM2Tick2, UnknownTokensAndIndexesAreReportedNotSent)
{
    EXPECT_TRUE(Records(QuietQuote(4242)).empty());
    ASSERT_FALSE(Producer->FrameMemo.Lines().empty());
    EXPECT_NE(Producer->FrameMemo.Lines().back().find("token 4242 is missing"), std::string::npos);

    const size_t lines = Producer->FrameMemo.Lines().size();
    TIndexRecord unknown{'N', 0, kDay + 0.5, 1, 1, 1, 1, 1};
    Producer->HandleIndexRecord(unknown, "NEW INDEX");
    Producer->HandleIndexRecord(unknown, "NEW INDEX");
    Clock.Advance(300);
    Producer->HandlePacketEvent("NSE", "datapacket.over.");
    EXPECT_TRUE(Batches.empty());
    ASSERT_EQ(Producer->FrameMemo.Lines().size(), lines + 1);
    EXPECT_NE(Producer->FrameMemo.Lines().back().find("index NEW INDEX is missing"), std::string::npos);
}

TEST_F(NSECM2Tick2, IndexTradesStartAfterEightFiftyEight)
{
    TIndexRecord early{'N', 8699, kDay + EncodeTime(8, 57, 30, 0), 100.0f, 101.0f, 0.0f, 0.0f, 102.0f};
    Producer->HandleIndexRecord(early, "S&P CNX NIFTY");
    Clock.Advance(300);
    Producer->HandlePacketEvent("NSE", "datapacket.over.");
    ASSERT_EQ(Batches.size(), 1u);
    EXPECT_EQ(Kinds(Batches[0].Records), "C");

    TIndexRecord open = early;
    open.RecordTime = kDay + EncodeTime(9, 0, 0, 0);
    open.High = 101.5f;
    open.Low = 99.0f;
    Clock.Advance(300);
    Producer->HandleIndexRecord(open, "S&P CNX NIFTY"); // the trade record flushes
    ASSERT_EQ(Batches.size(), 2u);
    EXPECT_EQ(Kinds(Batches[1].Records), "CT");
    const TTick2& t = Batches[1].Records[1];
    EXPECT_EQ(+t.ScripNo, 8699);
    EXPECT_FLOAT_EQ(Tick2Single(t, T2::TPrice), 102.0f);
    EXPECT_EQ(Tick2Int(t, 15), 0);
    EXPECT_EQ(Tick2Int(t, 19), 0);
    EXPECT_EQ(t.Flag, 'T');
    Clock.Advance(300);
    Producer->HandlePacketEvent("NSE", "datapacket.over.");
    ASSERT_EQ(Kinds(Batches[2].Records), "D");
    EXPECT_FLOAT_EQ(Tick2Single(Batches[2].Records[0], T2::DHigh), 102.0f);
    EXPECT_FLOAT_EQ(Tick2Single(Batches[2].Records[0], T2::DLow), 99.0f);
}

TEST_F(NSECM2Tick2, BatchesLeaveAtOneHundredRecordsOrAfterThreeHundredMilliseconds)
{
    TTick2 record;
    InitTick2(record, 'N');
    for (int i = 0; i < 98; ++i)
        Producer->PutTick2(record, false);
    Clock.Advance(100);
    Producer->PutTick2(record, true); // 99 records, 100 ms: waits
    EXPECT_TRUE(Batches.empty());
    Producer->PutTick2(record, true); // 100 records
    ASSERT_EQ(Batches.size(), 1u);
    EXPECT_EQ(Batches[0].Name, "scast.ticks.nse.10001");
    EXPECT_EQ(Batches[0].PacketNo, 10001);
    EXPECT_EQ(Batches[0].Records.size(), 100u);
    EXPECT_EQ(Producer->Accumulator.Stream.Size(), 0u);

    // The end of a delivery sends a small batch only once it is old enough; other topics never.
    Producer->PutTick2(record, false);
    Producer->HandlePacketEvent("NSE", "datapacket.over.");
    Clock.Advance(300);
    Producer->HandlePacketEvent("NSE", "other.topic.");
    EXPECT_EQ(Batches.size(), 1u);
    Producer->HandlePacketEvent("NSE", "ETOKEN.OVER.x");
    ASSERT_EQ(Batches.size(), 2u);
    EXPECT_EQ(Batches[1].Name, "scast.ticks.nse.10002");

    // Without a callback the number still rises.
    Producer->OnTick2Packet = nullptr;
    Producer->PutTick2(record, false);
    Clock.Advance(300);
    Producer->FlushTicks();
    EXPECT_EQ(Producer->PacketNo, 10003);
}

TEST_F(NSECM2Tick2, TheLastQuotesBeforeAPauseLeaveAtTheAgeLimit)
{
    // Two quotes, then no further delivery: the accumulator's timer sends them once.
    auto& timer = static_cast<ManualTimer&>(Producer->Accumulator.FlushTimer());
    Producer->HandleMBPRecord(QuietQuote(1001));
    Producer->HandlePacketEvent("NSE", "datapacket.over.");
    Clock.Advance(40);
    Producer->HandleMBPRecord(QuietQuote(1002));
    Producer->HandlePacketEvent("NSE", "datapacket.over.");
    EXPECT_TRUE(Batches.empty());
    ASSERT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), TFormNseCM2Tick2::kBatchAgeMs);

    Clock.Advance(TFormNseCM2Tick2::kBatchAgeMs - 40);
    ASSERT_TRUE(timer.Fire());
    ASSERT_EQ(Batches.size(), 1u);
    EXPECT_EQ(Kinds(Batches[0].Records), "C1C1");
    EXPECT_FALSE(timer.Fire());
    Producer->HandlePacketEvent("NSE", "datapacket.over.");
    EXPECT_EQ(Batches.size(), 1u);

    // A batch that starts after a send is due at the age limit after that send, and one
    // that leaves at a flush point first is not sent again by the timer.
    Clock.Advance(100);
    Producer->HandleMBPRecord(QuietQuote(1001));
    EXPECT_EQ(timer.Interval(), TFormNseCM2Tick2::kBatchAgeMs - 100);
    Clock.Advance(TFormNseCM2Tick2::kBatchAgeMs);
    Producer->HandlePacketEvent("NSE", "datapacket.over.");
    ASSERT_EQ(Batches.size(), 2u);
    EXPECT_FALSE(timer.Fire());

    // Stopping sends what waits, however young.
    Producer->HandleMBPRecord(QuietQuote(1002));
    Producer->Stop();
    ASSERT_EQ(Batches.size(), 3u);
    EXPECT_EQ(Kinds(Batches[2].Records), "C1");
    Producer->Stop();
    EXPECT_EQ(Batches.size(), 3u);
}

TEST(NSECM2Tick2Start, MissingMasterIsReportedOnce)
{
    TTestVolume volume;
    TFormNseCM2Tick2 producer;
    producer.Start();
    producer.Start();
    ASSERT_EQ(producer.FrameMemo.Lines().size(), 1u);
    EXPECT_NE(producer.FrameMemo.Lines()[0].find("VyNSEScripsV3.dat"), std::string::npos);
    EXPECT_EQ(producer.TokenToScrip(1001), -1);
}

namespace {

// A member with its masters on the volume, its batches written down.
class Tick2Members : public ::testing::Test {
protected:
    Tick2Members()
    {
        SetCurrentClock(&Clock);
        // F&O: futures of ABC (scrip 600001..600003, group 600001) and their spread contracts,
        // an option in the NOP master only.
        WriteVolumeMaster("NFO", {SimMasterRecord(600001, 70001, "ABC", "FUTSTK", 2, 0, 50),
                                  SimMasterRecord(600002, 70002, "ABC", "FUTSTK", 2, 600001, 50),
                                  SimMasterRecord(600003, 70003, "ABC", "FUTSTK", 2, 600001, 50),
                                  SimMasterRecord(600010, 0, "ABC", "FUTCN"),
                                  SimMasterRecord(600011, 0, "ABC", "FUTCF")});
        WriteVolumeMaster("NOP", {SimMasterRecord(610001, 80001, "ABC", "OPTSTK", 2, 0, 75)});
        WriteCNFFile(VolumePath(GetDataRootFolder() + "\\masters\\VyNFOCNF.dat"), {{600001, 600001, 600002, 600003}});
        WriteVolumeMaster("NCF", {SimMasterRecord(700001, 90001, "USDINR", "FUTCUR"),
                                  SimMasterRecord(700002, 90002, "USDINR", "FUTCUR", 2, 700001),
                                  SimMasterRecord(700010, 0, "USDINR", "FUTCN")});
        WriteVolumeMaster("NCO", {SimMasterRecord(710001, 91001, "USDINR", "OPTCUR")});
        WriteCNFFile(VolumePath(GetDataRootFolder() + "\\masters\\VyNCFCNF.dat"), {{700001, 700001, 700002, 0}});
        WriteVolumeMaster("NCX", {SimMasterRecord(800001, 1001, "GOLD", "FUT")});
    }
    ~Tick2Members() override { SetCurrentClock(nullptr); }

    TTick2Producer& Make(std::unique_ptr<TTick2Producer> producer)
    {
        Batches.clear();
        FTaken = 0;
        Producer = std::move(producer);
        Producer->Start();
        Producer->OnTick2Packet = [this](uint8_t, char, const std::string& name, TMemoryStream& stream, int32_t,
                                         uint8_t&) {
            Names.push_back(name);
            std::vector<TTick2> records(stream.Size() / sizeof(TTick2));
            std::memcpy(records.data(), stream.Memory(), stream.Size());
            Batches.push_back(std::move(records));
        };
        return *Producer;
    }
    // The records sent since the last call, the rest sent out by the accumulator's own timer
    // once they are old enough: no later delivery is needed.
    std::vector<TTick2> Sent()
    {
        Clock.Advance(TTick2Producer::kBatchAgeMs);
        static_cast<ManualTimer&>(Producer->Accumulator.FlushTimer()).Fire();
        std::vector<TTick2> records;
        for (; FTaken < Batches.size(); ++FTaken)
            records.insert(records.end(), Batches[FTaken].begin(), Batches[FTaken].end());
        return records;
    }
    std::string Memo() const { return Producer->FrameMemo.Lines().empty() ? "" : Producer->FrameMemo.Lines().back(); }

    FixedClock Clock{kDay + 0.5, 1'000'000};
    TTestVolume Volume;
    std::unique_ptr<TTick2Producer> Producer;
    std::vector<std::string> Names;
    std::vector<std::vector<TTick2>> Batches;
    size_t FTaken = 0;
};

std::string Kinds(const std::vector<TTick2>& records)
{
    std::string k;
    for (const TTick2& r : records)
        k += r.Kind;
    return k;
}

template <typename Q>
void FillTraded(Q& q, int32_t token)
{
    std::memset(&q, 0, sizeof q);
    q.Token = token;
    q.RecordTime = kDay + EncodeTime(10, 0, 0, 0);
    q.LastPrice = 100.0f;
    q.LastQty = 50;
    q.Volume = 500;
    q.BidPrice[0] = 99.0f;
    q.BidQty[0] = 70000;
    q.OfferPrice[0] = 101.0f;
    q.OfferQty[0] = 10;
}

} // namespace

TEST_F(Tick2Members, QuotesFollowTheMembersRows)
{
    struct TCase {
        const char* Name;
        std::unique_ptr<TTick2Producer> (*Make)();
        char Letter;
        bool ShortRecord;
        int32_t Token;
        int32_t ScripNo;
    };
    const TCase cases[] = {
        {"F&O", [] { return std::unique_ptr<TTick2Producer>(new TFormNseFO2Tick2); }, 'F', false, 80001, 610001},
        {"currency", [] { return std::unique_ptr<TTick2Producer>(new TFormNseCF2Tick2); }, 'U', true, 91001, 710001},
        {"NCDEX", [] { return std::unique_ptr<TTick2Producer>(new TFormNCX2Tick2); }, 'X', true, 1001, 800001},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Names.clear();
        TTick2Producer& p = Make(c.Make());
        const TDateTime tradeTime = kDay + EncodeTime(9, 59, 58, 0);
        if (c.ShortRecord) {
            TShortQuoteRecord q;
            FillTraded(q, c.Token);
            TQuoteOrders orders{};
            orders[0] = 0x10007; // the low 16 bits count
            orders[5] = 4;
            p.HandleMBPRecord(q, orders);
        } else {
            TQuoteRecord q;
            FillTraded(q, c.Token); // the second token map answers
            q.LastTradeTime = tradeTime;
            q.BidOrders[0] = 7;
            q.OfferOrders[0] = 4;
            p.HandleMBPRecord(q);
        }
        const auto r = Sent();
        ASSERT_EQ(Kinds(r), "TXDQQ");
        EXPECT_EQ(Names, std::vector<std::string>{"scast.ticks.nfo.10001"});
        for (const TTick2& t : r) {
            EXPECT_EQ(t.Exch, c.Letter);
            EXPECT_EQ(+t.ScripNo, c.ScripNo);
        }
        // No last trade quantity in the trade; the short record's trade is at its record time.
        EXPECT_EQ(Tick2Int(r[0], T2::TLastQty), 0);
        EXPECT_EQ(Tick2Int(r[0], T2::TTotalQty), 500);
        const int32_t expectedTime = DateTimeToEpochSeconds(c.ShortRecord ? kDay + EncodeTime(10, 0, 0, 0) : tradeTime);
        EXPECT_EQ(+r[0].Time, expectedTime);
        EXPECT_EQ(+r[2].Time, expectedTime);
        EXPECT_EQ(Tick2Get<int16_t>(r[3], T2::QOrders), 7);
        EXPECT_EQ(Tick2Get<int16_t>(r[4], T2::QOrders), 4);
    }
}

TEST_F(Tick2Members, OpenInterestRecordsPerMember)
{
    struct TCase {
        const char* Name;
        std::unique_ptr<TTick2Producer> (*Make)();
        int32_t Token;
        bool ZeroWritten;
    };
    const TCase cases[] = {
        {"F&O", [] { return std::unique_ptr<TTick2Producer>(new TFormNseFO2Tick2); }, 70001, false},
        {"currency", [] { return std::unique_ptr<TTick2Producer>(new TFormNseCF2Tick2); }, 90001, true},
        {"NCDEX", [] { return std::unique_ptr<TTick2Producer>(new TFormNCX2Tick2); }, 1001, true},
    };
    const TDateTime time = kDay + EncodeTime(10, 1, 0, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTick2Producer& p = Make(c.Make());
        p.HandleOIRecord(c.Token, 0, time);
        EXPECT_EQ(Kinds(Sent()), c.ZeroWritten ? "I" : "");
        p.HandleOIRecord(c.Token, 1234, time);
        const auto r = Sent();
        ASSERT_EQ(Kinds(r), "I");
        EXPECT_EQ(+r[0].Time, DateTimeToEpochSeconds(time));
        EXPECT_EQ(Tick2Int(r[0], T2::IOI), 1234);
        EXPECT_EQ(Tick2Int(r[0], T2::IOIHigh), 0);
        p.HandleOIRecord(5000, 9, time);
        EXPECT_NE(Memo().find("token 5000 is missing OI 9"), std::string::npos);
    }

    // The F&O ticker carries the day's high and low open interest.
    TTick2Producer& fo = Make(std::make_unique<TFormNseFO2Tick2>());
    fo.HandleTickerOI(70001, 900, time, 950, 850);
    const auto r = Sent();
    ASSERT_EQ(Kinds(r), "I");
    EXPECT_EQ(Tick2Int(r[0], T2::IOIHigh), 950);
    EXPECT_EQ(Tick2Int(r[0], T2::IOILow), 850);

    // NCDEX reports unknown tokens above 1,000 only.
    TTick2Producer& ncx = Make(std::make_unique<TFormNCX2Tick2>());
    TShortQuoteRecord q;
    FillTraded(q, 900);
    ncx.HandleMBPRecord(q, TQuoteOrders{});
    EXPECT_TRUE(ncx.FrameMemo.Lines().empty());
    FillTraded(q, 5000);
    ncx.HandleMBPRecord(q, TQuoteOrders{});
    EXPECT_NE(Memo().find("token 5000 is missing"), std::string::npos);
}

TEST_F(Tick2Members, SpreadRecordsFindTheirContractAndUseTheFeedsPriceUnit)
{
    TSpreadRecord s;
    std::memset(&s, 0, sizeof s);
    s.TradedVolume = 40;
    s.Buy[0] = {5, 100, -25};
    s.Sell[0] = {6, 200, 30};
    s.Open = -10;
    s.High = 45;
    s.Low = -30;
    s.LastPrice = 15;
    s.LastUpdateTime = 1'452'000'000;
    const int32_t time = DateTimeToEpochSeconds(ExchangeSecondsToDateTime(s.LastUpdateTime));

    struct TCase {
        const char* Name;
        std::unique_ptr<TTick2Producer> (*Make)();
        int32_t Leg1, Leg2, ScripNo;
        double Unit; // the feed's price unit
    };
    const TCase cases[] = {
        {"F&O", [] { return std::unique_ptr<TTick2Producer>(new TFormNseFO2Tick2); }, 70001, 70003, 600011, 100},
        {"currency", [] { return std::unique_ptr<TTick2Producer>(new TFormNseCF2Tick2); }, 90001, 90002, 700010,
         10'000'000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTick2Producer& p = Make(c.Make());
        s.Token1 = c.Leg1;
        s.Token2 = c.Leg2;
        p.HandleSpreadRecord(s);
        const auto r = Sent();
        ASSERT_EQ(Kinds(r), "TD1");
        for (const TTick2& t : r) {
            EXPECT_EQ(+t.ScripNo, c.ScripNo);
            EXPECT_EQ(+t.Time, time);
        }
        const auto price = [&c](int32_t v) { return static_cast<float>(v / c.Unit); };
        EXPECT_FLOAT_EQ(Tick2Single(r[0], T2::TPrice), price(15));
        EXPECT_EQ(Tick2Int(r[0], T2::TTotalQty), 40);
        EXPECT_FLOAT_EQ(Tick2Single(r[1], T2::DOpen), price(-10));
        EXPECT_FLOAT_EQ(Tick2Single(r[1], T2::DHigh), price(45));
        EXPECT_FLOAT_EQ(Tick2Single(r[1], T2::DLow), price(15)); // a low of 0 or below: the last price
        EXPECT_FLOAT_EQ(Tick2Single(r[2], T2::LBidPrice), price(-25));
        EXPECT_FLOAT_EQ(Tick2Single(r[2], T2::LOfferPrice), price(30));
        EXPECT_EQ(Tick2Get<uint16_t>(r[2], T2::LBidQty), 100);

        // No trade and a deep level: nothing at all; legs of no group: reported.
        TSpreadRecord quiet = s;
        quiet.TradedVolume = 0;
        quiet.Buy[0].Qty = 70000;
        p.HandleSpreadRecord(quiet);
        EXPECT_TRUE(Sent().empty());
        s.Token2 = c.Leg1;
        p.HandleSpreadRecord(s);
        EXPECT_TRUE(Sent().empty());
        EXPECT_NE(Memo().find("Spread Contract Not Found For" + std::to_string(c.Leg1) + " " + std::to_string(c.Leg1)),
                  std::string::npos);
    }
}

TEST_F(Tick2Members, SegmentMastersAnswerFactorsAndSeries)
{
    TTick2Producer& fo = Make(std::make_unique<TFormNseFO2Tick2>());
    EXPECT_EQ(fo.GetQtyFactor(600002), 50);
    EXPECT_EQ(fo.GetQtyFactor(610001), 75); // in the NOP master only
    EXPECT_EQ(fo.GetQtyFactor(123), 1);
    std::string_view series;
    ASSERT_TRUE(fo.ScripSeries(600010, series));
    EXPECT_EQ(series, "FUTCN");
    EXPECT_FALSE(fo.ScripSeries(610001, series)) << "the NFO master alone answers series";

    TTick2Producer& cf = Make(std::make_unique<TFormNseCF2Tick2>());
    ASSERT_TRUE(cf.ScripSeries(700010, series));
    EXPECT_EQ(series, "FUTCN");
    EXPECT_EQ(cf.GetQtyFactor(700001), 1);

    // NCDEX keeps no whole masters.
    TTick2Producer& ncx = Make(std::make_unique<TFormNCX2Tick2>());
    EXPECT_EQ(ncx.Masters(), nullptr);
    EXPECT_FALSE(ncx.ScripSeries(800001, series));
}

TEST(Tick2MembersStart, AMissingTokenFileEndsTheStartOfTheMemberThatNeedsIt)
{
    TTestVolume volume;
    WriteVolumeMaster("NFO", {SimMasterRecord(600001, 70001, "ABC", "FUTSTK")});
    WriteVolumeMaster("NCF", {SimMasterRecord(700001, 90001, "USDINR", "FUTCUR")});

    // F&O: a missing NOP file leaves its map empty and the start goes on to the masters,
    // where the missing NOP master ends it.
    TFormNseFO2Tick2 fo;
    EXPECT_THROW(fo.Start(), std::exception);
    EXPECT_EQ(fo.TokenToScrip(70001), 600001);
    ASSERT_NE(fo.Masters(), nullptr);
    EXPECT_EQ(fo.Masters()->Master(0).Count(), 1);
    EXPECT_GE(fo.StartProblems.size(), 2u);

    // Currency: the missing NCO token file ends the start there; no masters are loaded.
    TFormNseCF2Tick2 cf;
    EXPECT_THROW(cf.Start(), std::exception);
    EXPECT_EQ(cf.TokenToScrip(90001), 700001);
    EXPECT_EQ(cf.Masters(), nullptr);
    EXPECT_NE(cf.FrameMemo.Lines().at(0).find("VyNCOScripsV3.dat"), std::string::npos);
    cf.Start(); // once only
}
