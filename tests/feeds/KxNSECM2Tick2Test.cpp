// The NSE cash Tick2 producer: records written per quote and index, batching and names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "feeds/KxNSECM2Tick2.h"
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
