#include "feeds/KxNSECM2Tick2.h"

#include <cstdio>

#include "feeds/KxMasterFile.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

namespace {

TTick2 Blank(int32_t scripNo, int32_t time, char kind)
{
    TTick2 r;
    InitTick2(r, 'N');
    r.ScripNo = scripNo;
    r.Time = time;
    r.Kind = kind;
    return r;
}

// One side of one depth level, 'Q'.
TTick2 DepthLevel(int32_t scripNo, int32_t time, char side, int level, float price, int32_t qty, int16_t orders)
{
    TTick2 r = Blank(scripNo, time, 'Q');
    Tick2Set<char>(r, T2::QSide, side);
    Tick2Set<uint8_t>(r, T2::QLevel, static_cast<uint8_t>(level));
    Tick2Set<float>(r, T2::QPrice, price);
    Tick2Set<int32_t>(r, T2::QQty, qty);
    Tick2Set<int16_t>(r, T2::QOrders, orders);
    return r;
}

// 'D': the high and low widened to take the last price in; a low of 0 stands for none.
TTick2 DayRange(int32_t scripNo, int32_t time, float open, float high, float low, float last)
{
    TTick2 r = Blank(scripNo, time, 'D');
    Tick2Set<float>(r, T2::DOpen, open);
    Tick2Set<float>(r, T2::DHigh, high < last ? last : high);
    Tick2Set<float>(r, T2::DLow, low > 0 && low < last ? low : last);
    return r;
}

// 08:58:00: index trades up to it are not sent.
constexpr int32_t kIndexTradeStart = 8 * 3600 + 58 * 60;

} // namespace

TFormNseCM2Tick2::TFormNseCM2Tick2() : TForm("FormNseCM2Tick2"), FrameMemo("NSECM 2 Tick2")
{
    Caption = "NSECM 2 Tick2";
    // It opens at the top-left corner of the screen.
    Bounds = {0, 0, 420, 320};
    Accumulator.SetLimits(kBatchBytes, kBatchAgeMs);
    Accumulator.Stream.Reserve(kBatchBytes + 16 * sizeof(TTick2));
    Accumulator.OnFlush = [this] { FlushTicks(); };
}

void TFormNseCM2Tick2::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    Tokens.LoadFromFile(MasterFileName(VolumePath(GetDataRootFolder() + "\\masters\\"), "NSE"));
    if (!Tokens.LastError.empty())
        FrameMemo.AddTimedLine(Tokens.LastError);
}

void TFormNseCM2Tick2::PutTick2(const TTick2& record, bool flush)
{
    Accumulator.Write(&record, sizeof record);
    if (flush)
        FlushTicks();
}

void TFormNseCM2Tick2::Stop() { FlushTicks(true); }

void TFormNseCM2Tick2::FlushTicks(bool force)
{
    if (!Accumulator.ReadyToSend(force))
        return;
    ++PacketNo;
    char name[32];
    std::snprintf(name, sizeof name, "scast.ticks.nse.%d", PacketNo);
    FName.assign(name);
    TMemoryStream& stream = Accumulator.Stream;
    stream.SetPosition(0);
    if (OnTick2Packet) {
        uint8_t result = 0;
        OnTick2Packet(0, 'R', FName, stream, PacketNo, result);
    }
    stream.Clear();
}

void TFormNseCM2Tick2::HandlePacketEvent(const std::string&, const std::string& topic)
{
    if (StartsWithTopic(topic, "datapacket.over.") || StartsWithTopic(topic, "etoken.over."))
        FlushTicks();
}

void TFormNseCM2Tick2::HandleMBPRecord(const TQuoteRecord& q)
{
    const int32_t scripNo = TokenToScrip(q.Token);
    if (scripNo <= 0) {
        FrameMemo.AddTimedLine("token " + std::to_string(q.Token) + " is missing");
        return;
    }
    const int32_t recordTime = DateTimeToEpochSeconds(q.RecordTime);

    if (q.Close > 0) {
        TTick2 r = Blank(scripNo, recordTime, 'C');
        Tick2Set<float>(r, T2::CPrevClose, q.Close);
        PutTick2(r, false);
    }
    if (q.Volume != 0 && q.LastPrice > 0) {
        const int32_t tradeTime = DateTimeToEpochSeconds(q.LastTradeTime);
        TTick2 t = Blank(scripNo, tradeTime, 'T');
        Tick2Set<float>(t, T2::TPrice, q.LastPrice);
        Tick2Set<int32_t>(t, T2::TLastQty, q.LastQty);
        Tick2Set<int32_t>(t, T2::TTotalQty, q.Volume);
        t.Flag = 'T';
        PutTick2(t, false);

        TTick2 x = Blank(scripNo, tradeTime, 'X');
        Tick2Set<int32_t>(x, T2::XCompanion, q.TradedValueCompanion);
        Tick2Set<int64_t>(x, T2::XTradedValue, q.TradedValue);
        PutTick2(x, false);

        PutTick2(DayRange(scripNo, tradeTime, q.Open, q.High, q.Low, q.LastPrice), false);
    }
    if (q.AvgPrice > 0 && CheckBoxTotalBS) {
        TTick2 p = Blank(scripNo, recordTime, 'P');
        Tick2Set<float>(p, T2::PAvgPrice, q.AvgPrice);
        Tick2Set<int32_t>(p, T2::PBuyQty, q.TotalBuyQty);
        Tick2Set<int32_t>(p, T2::PSellQty, q.TotalSellQty);
        p.Flag = 'P';
        PutTick2(p, false);
    }
    Depth(q, scripNo, recordTime);
}

void TFormNseCM2Tick2::Depth(const TQuoteRecord& q, int32_t scripNo, int32_t time)
{
    const int levels = FiveBidOffers ? 5 : 1;
    for (int i = 0; i < levels; ++i) {
        if (!FiveBidOffers && q.BidQty[i] <= 65000 && q.OfferQty[i] <= 65000) {
            TTick2 r = Blank(scripNo, time, static_cast<char>('1' + i));
            Tick2Set<float>(r, T2::LBidPrice, q.BidPrice[i]);
            Tick2Set<float>(r, T2::LOfferPrice, q.OfferPrice[i]);
            Tick2Set<uint16_t>(r, T2::LBidQty, static_cast<uint16_t>(q.BidQty[i]));
            Tick2Set<uint16_t>(r, T2::LOfferQty, static_cast<uint16_t>(q.OfferQty[i]));
            PutTick2(r, true);
            continue;
        }
        PutTick2(DepthLevel(scripNo, time, 'B', i + 1, q.BidPrice[i], q.BidQty[i], q.BidOrders[i]), false);
        PutTick2(DepthLevel(scripNo, time, 'O', i + 1, q.OfferPrice[i], q.OfferQty[i], q.OfferOrders[i]), true);
    }
}

void TFormNseCM2Tick2::HandleIndexRecord(const TIndexRecord& index, std::string_view name)
{
    // An index the name table does not list would reach every client as scrip 0.
    if (index.ScripNo == 0) {
        if (FUnknownIndexes.size() < kMaxUnknownIndexes && FUnknownIndexes.emplace(name).second)
            FrameMemo.AddTimedLine("index " + std::string(name) + " is missing");
        return;
    }
    const int32_t time = DateTimeToEpochSeconds(index.RecordTime);
    if (index.Close > 0) {
        TTick2 c = Blank(index.ScripNo, time, 'C');
        Tick2Set<float>(c, T2::CPrevClose, index.Close);
        PutTick2(c, false);
    }
    // Tick times count whole days from a midnight.
    if (time % 86400 <= kIndexTradeStart)
        return;
    TTick2 t = Blank(index.ScripNo, time, 'T');
    Tick2Set<float>(t, T2::TPrice, index.Current);
    t.Flag = 'T';
    PutTick2(t, true);

    PutTick2(DayRange(index.ScripNo, time, index.Open, index.High, index.Low, index.Current), false);
}
