#include "feeds/producers/KxTick2Producer.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

#include "feeds/masters/KxMasterFile.h"
#include "feeds/masters/KxSegmentMasters.h"
#include "feeds/nse/KxNSEFOStructuresConversions.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

namespace {

TTick2 Blank(char letter, int32_t scripNo, int32_t time, char kind)
{
    TTick2 r;
    InitTick2(r, letter);
    r.ScripNo = scripNo;
    r.Time = time;
    r.Kind = kind;
    return r;
}

// 'D': the high and low widened to take the last price in; a low of 0 stands for none.
TTick2 DayRange(char letter, int32_t scripNo, int32_t time, float open, float high, float low, float last)
{
    TTick2 r = Blank(letter, scripNo, time, 'D');
    Tick2Set<float>(r, T2::DOpen, open);
    Tick2Set<float>(r, T2::DHigh, high < last ? last : high);
    Tick2Set<float>(r, T2::DLow, low > 0 && low < last ? low : last);
    return r;
}

// The compact depth record of one level: both sides' prices and 16-bit quantities.
TTick2 CompactLevel(char letter, int32_t scripNo, int32_t time, int level, float bidPrice, float offerPrice,
                    int32_t bidQty, int32_t offerQty)
{
    TTick2 r = Blank(letter, scripNo, time, static_cast<char>('1' + level));
    Tick2Set<float>(r, T2::LBidPrice, bidPrice);
    Tick2Set<float>(r, T2::LOfferPrice, offerPrice);
    Tick2Set<uint16_t>(r, T2::LBidQty, static_cast<uint16_t>(bidQty));
    Tick2Set<uint16_t>(r, T2::LOfferQty, static_cast<uint16_t>(offerQty));
    return r;
}

// One side of one depth level, 'Q'.
TTick2 DepthLevel(char letter, int32_t scripNo, int32_t time, char side, int level, float price, int32_t qty,
                  int16_t orders)
{
    TTick2 r = Blank(letter, scripNo, time, 'Q');
    Tick2Set<char>(r, T2::QSide, side);
    Tick2Set<uint8_t>(r, T2::QLevel, static_cast<uint8_t>(level));
    Tick2Set<float>(r, T2::QPrice, price);
    Tick2Set<int32_t>(r, T2::QQty, qty);
    Tick2Set<int16_t>(r, T2::QOrders, orders);
    return r;
}

// What differs between the two quote records: the time of a trade and the numbers of
// orders (the short record's come beside it, of which the low 16 bits count, or not at all,
// when the member's fixed number stands for them).
TDateTime TradeTime(const TQuoteRecord& q) { return q.LastTradeTime; }
TDateTime TradeTime(const TShortQuoteRecord& q) { return q.RecordTime; }
int16_t Orders(const TQuoteRecord& q, const TQuoteOrders*, int16_t, bool bid, int level)
{
    return bid ? q.BidOrders[level] : q.OfferOrders[level];
}
int16_t Orders(const TShortQuoteRecord&, const TQuoteOrders* orders, int16_t fixed, bool bid, int level)
{
    return orders ? static_cast<int16_t>((*orders)[static_cast<size_t>(bid ? level : level + 5)]) : fixed;
}

} // namespace

TTick2Producer::TTick2Producer(const TTick2ProducerPolicy& policy)
    : TForm(policy.Name), Policy(policy), PacketNo(policy.FirstPacketNo - 1), FrameMemo(policy.Caption)
{
    Caption = policy.Caption;
    // It opens at the top-left corner of the screen, unless the main window's menus are there.
    Bounds = {0, 0, 420, 320};
    Position = TFormPosition::ScreenCorner;
    Accumulator.SetLimits(kBatchBytes, kBatchAgeMs);
    Accumulator.Stream.Reserve(kBatchBytes + 16 * sizeof(TTick2));
    // A batch that waits past its age with no flush point to come leaves on the timer: the
    // F&O, currency and NCDEX decoders mark no end of delivery.
    Accumulator.OnFlush = [this] { FlushTicks(); };
    if (policy.FlushTimerMs > 0) {
        FTimer = CreateTimer();
        FTimer->SetInterval(policy.FlushTimerMs);
        FTimer->OnTimer = [this] { FlushTicks(); };
    }
}

TTick2Producer::~TTick2Producer()
{
    Accumulator.OnFlush = nullptr;
    if (FTimer)
        FTimer->OnTimer = nullptr;
}

void TTick2Producer::Report(const std::string& line)
{
    FrameMemo.AddTimedLine(line);
    StartProblems.push_back(line);
}

void TTick2Producer::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    if (FTimer)
        FTimer->SetEnabled(true);
    // Each file resolved on its own: it is found in whichever spelling of the folder holds it.
    const std::string folder = GetDataRootFolder() + "\\masters\\";
    for (size_t i = 0; i < FTokens.size() && Policy.TokenSegments[i]; ++i) {
        TScripExchTokens& map = FTokens[Policy.OneTokenMap ? 0 : i];
        const bool whole = map.LoadFromFile(VolumePath(MasterFileName(folder, Policy.TokenSegments[i])));
        if (map.LastError.empty())
            continue;
        Report(map.LastError);
        if (whole)
            continue;
        MastersMissing = true;
        if (Policy.TokenFilesRequired)
            throw std::runtime_error(map.LastError);
    }
    if (!Policy.Masters)
        return;
    FMasters = std::make_unique<TSegmentMasters>(*Policy.Masters);
    try {
        FMasters->Load(folder);
    } catch (const std::exception& e) {
        Report(e.what());
        MastersMissing = true;
        throw;
    }
    for (const std::string& line : FMasters->Reports)
        Report(line);
}

int32_t TTick2Producer::TokenToScrip(int32_t token) const
{
    const size_t maps = Policy.OneTokenMap ? 1 : FTokens.size();
    int32_t scripNo = -1;
    for (size_t i = 0; i < maps && Policy.TokenSegments[i] && scripNo <= 0; ++i)
        scripNo = FTokens[i].GetScripNo(token);
    return scripNo;
}

int32_t TTick2Producer::GetQtyFactor(int32_t scripNo) const { return FMasters ? FMasters->GetQtyFactor(scripNo) : 1; }

bool TTick2Producer::ScripSeries(int32_t scripNo, std::string_view& series) const
{
    return FMasters && FMasters->SeriesOf(scripNo, series);
}

bool TTick2Producer::KnownToken(int32_t token, int32_t& scripNo, const int32_t* openInterest)
{
    scripNo = TokenToScrip(token);
    if (scripNo > 0)
        return true;
    if (token > Policy.ReportTokensAbove)
        FrameMemo.AddTimedLine("token " + std::to_string(token) + " is missing",
                               openInterest ? Policy.OIMissing + std::to_string(*openInterest) : std::string());
    return false;
}

void TTick2Producer::PutTick2(const TTick2& record, bool flush)
{
    Accumulator.Write(&record, sizeof record);
    if (flush)
        FlushTicks();
}

void TTick2Producer::FlushTicks(bool force)
{
    if (!Accumulator.ReadyToSend(force))
        return;
    ++PacketNo;
    char name[48];
    std::snprintf(name, sizeof name, Policy.PacketName, PacketNo);
    FName.assign(name);
    TMemoryStream& stream = Accumulator.Stream;
    stream.SetPosition(0);
    if (OnTick2Packet) {
        uint8_t result = 0;
        OnTick2Packet(0, 'R', FName, stream, PacketNo, result);
    }
    stream.Clear();
}

void TTick2Producer::HandlePacketEvent(const std::string&, const std::string& topic)
{
    if (StartsWithTopic(topic, "datapacket.over.") || StartsWithTopic(topic, "etoken.over."))
        FlushTicks();
}

void TTick2Producer::HandleMBPRecord(const TQuoteRecord& quote) { PutQuote(quote, nullptr); }

void TTick2Producer::HandleMBPRecord(const TShortQuoteRecord& quote, const TQuoteOrders& orders)
{
    PutQuote(quote, &orders);
}

void TTick2Producer::HandleMBPRecord(const TShortQuoteRecord& quote) { PutQuote(quote, nullptr); }

int32_t TTick2Producer::Scaled(int32_t quantity, int32_t factor)
{
    const int64_t v = static_cast<int64_t>(quantity) * factor;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

template <typename Q>
void TTick2Producer::PutQuote(const Q& q, const TQuoteOrders* orders)
{
    const char letter = Policy.Letter;
    int32_t scripNo = 0;
    if (!KnownToken(q.Token, scripNo))
        return;
    const int32_t factor = Policy.QtyFactor ? GetQtyFactor(scripNo) : 1;
    // Without the six boxes every record is sent.
    const bool boxes = Policy.SendBoxes;
    const int32_t recordTime = DateTimeToEpochSeconds(q.RecordTime);
    // The short record's trade is at its record time.
    const int32_t tradeTime =
        std::is_same_v<Q, TShortQuoteRecord> ? recordTime : DateTimeToEpochSeconds(TradeTime(q));

    if (Policy.WritesClose && q.Close > 0 && (!boxes || CheckBoxSendPClose)) {
        TTick2 r = Blank(letter, scripNo, recordTime, 'C');
        Tick2Set<float>(r, T2::CPrevClose, q.Close);
        PutTick2(r, false);
    }
    const bool traded = q.Volume != 0 && (!Policy.TradeNeedsPrice || q.LastPrice > 0);
    if (traded && (!boxes || CheckBoxSendTrade)) {
        TTick2 t = Blank(letter, scripNo, tradeTime, 'T');
        Tick2Set<float>(t, T2::TPrice, q.LastPrice);
        Tick2Set<int32_t>(t, T2::TLastQty, Policy.TradeLastQty ? q.LastQty : 0);
        Tick2Set<int32_t>(t, T2::TTotalQty, Scaled(q.Volume, factor));
        t.Flag = 'T';
        PutTick2(t, false);
    }
    if (boxes ? q.TradedValueCompanion > 0 && q.TradedValue > 0 && CheckBoxSendTrades : traded) {
        TTick2 x = Blank(letter, scripNo, tradeTime, 'X');
        Tick2Set<int32_t>(x, T2::XCompanion, q.TradedValueCompanion);
        Tick2Set<int64_t>(x, T2::XTradedValue, q.TradedValue);
        PutTick2(x, false);
    }
    if (traded && (!boxes || CheckBoxSendSummary))
        PutTick2(DayRange(letter, scripNo, tradeTime, q.Open, q.High, q.Low, q.LastPrice), false);
    if (q.AvgPrice > 0 && CheckBoxTotalBS && (!boxes || q.Volume != 0)) {
        TTick2 p = Blank(letter, scripNo, recordTime, 'P');
        Tick2Set<float>(p, T2::PAvgPrice, q.AvgPrice);
        Tick2Set<int32_t>(p, T2::PBuyQty, Scaled(q.TotalBuyQty, factor));
        Tick2Set<int32_t>(p, T2::PSellQty, Scaled(q.TotalSellQty, factor));
        p.Flag = 'P';
        PutTick2(p, false);
    }
    // "Send Bid/Offer ?" holds back both sides of the book, never one alone.
    if (!boxes || CheckBoxSendBidOffer)
        Depth(q, orders, scripNo, recordTime, factor);
}

template <typename Q>
void TTick2Producer::Depth(const Q& q, const TQuoteOrders* orders, int32_t scripNo, int32_t time, int32_t factor)
{
    const char letter = Policy.Letter;
    const int levels = FiveBidOffers ? 5 : 1;
    const bool pairs = FiveBidOffers && !Policy.FiveLevelsCompact;
    for (int i = 0; i < levels; ++i) {
        const int32_t bidQty = Scaled(q.BidQty[i], factor), offerQty = Scaled(q.OfferQty[i], factor);
        if (!pairs && bidQty <= kCompactQtyLimit && offerQty <= kCompactQtyLimit) {
            PutTick2(CompactLevel(letter, scripNo, time, i, q.BidPrice[i], q.OfferPrice[i], bidQty, offerQty), true);
            continue;
        }
        const int16_t fixed = Policy.FixedOrders;
        PutTick2(DepthLevel(letter, scripNo, time, 'B', i + 1, q.BidPrice[i], bidQty, Orders(q, orders, fixed, true, i)),
                 false);
        PutTick2(DepthLevel(letter, scripNo, time, 'O', i + 1, q.OfferPrice[i], offerQty,
                            Orders(q, orders, fixed, false, i)),
                 Policy.FlushAfterOffer);
    }
}

void TTick2Producer::HandleIndexRecord(const TIndexRecord& index, std::string_view name)
{
    const char letter = Policy.IndexLetter ? Policy.IndexLetter : Policy.Letter;
    // An index the name table does not list would reach every client as scrip 0.
    if (index.ScripNo == 0) {
        if (FUnknownIndexes.size() < kMaxUnknownIndexes && FUnknownIndexes.emplace(name).second)
            FrameMemo.AddTimedLine("index " + std::string(name) + " is missing");
        return;
    }
    const int32_t time = DateTimeToEpochSeconds(index.RecordTime);
    if (index.Close > 0) {
        TTick2 c = Blank(letter, index.ScripNo, time, 'C');
        Tick2Set<float>(c, T2::CPrevClose, index.Close);
        PutTick2(c, false);
    }
    // Tick times count whole days from a midnight.
    if (Policy.IndexQuietUntil >= 0 && time % 86400 <= Policy.IndexQuietUntil)
        return;
    TTick2 t = Blank(letter, index.ScripNo, time, 'T');
    Tick2Set<float>(t, T2::TPrice, index.Current);
    t.Flag = 'T';
    PutTick2(t, true);

    PutTick2(DayRange(letter, index.ScripNo, time, index.Open, index.High, index.Low, index.Current), false);
}

void TTick2Producer::PutOI(int32_t token, int32_t openInterest, TDateTime time, int32_t dayHighOI, int32_t dayLowOI)
{
    // With a quantity factor the product decides, so the scrip is looked up first.
    if (Policy.OIOnlyPositive && !Policy.QtyFactor && openInterest <= 0)
        return;
    int32_t scripNo = 0;
    if (!KnownToken(token, scripNo, &openInterest))
        return;
    const int32_t value = Policy.QtyFactor ? Scaled(openInterest, GetQtyFactor(scripNo)) : openInterest;
    if (Policy.OIOnlyPositive && value <= 0)
        return;
    TTick2 r = Blank(Policy.Letter, scripNo, DateTimeToEpochSeconds(time), 'I');
    Tick2Set<int32_t>(r, T2::IOI, value);
    Tick2Set<int32_t>(r, T2::IOIHigh, dayHighOI);
    Tick2Set<int32_t>(r, T2::IOILow, dayLowOI);
    PutTick2(r, true);
}

void TTick2Producer::HandleOIRecord(int32_t token, int32_t openInterest, TDateTime time)
{
    PutOI(token, openInterest, time, 0, 0);
}

void TTick2Producer::HandleTickerOI(int32_t token, int32_t openInterest, TDateTime time, int32_t dayHighOI,
                                    int32_t dayLowOI)
{
    PutOI(token, openInterest, time, dayHighOI, dayLowOI);
}

void TTick2Producer::PutParserTick2(const TTick2& record)
{
    if (record.Exch != Policy.Letter) {
        PutTick2(record, true);
        return;
    }
    const int32_t scripNo = TokenToScrip(record.ScripNo);
    if (scripNo <= 0)
        return;
    TTick2 r = record;
    r.ScripNo = scripNo;
    PutTick2(r, true);
}

void TTick2Producer::HandleSpreadRecord(const TSpreadRecord& s)
{
    if (Policy.SpreadPriceDivisor <= 0)
        return;
    const int32_t scripNo = FMasters ? FMasters->SpreadScripNo(FTokens[0], s.Token1, s.Token2) : 0;
    if (scripNo <= 0) {
        FrameMemo.AddTimedLine("Spread Contract Not Found For" + std::to_string(s.Token1) + " " +
                               std::to_string(s.Token2));
        return;
    }
    const char letter = Policy.Letter;
    const auto price = [this](int32_t v) { return static_cast<float>(v / Policy.SpreadPriceDivisor); };
    const int32_t time = DateTimeToEpochSeconds(ExchangeSecondsToDateTime(s.LastUpdateTime));
    const float last = price(s.LastPrice);
    if (s.TradedVolume > 0) {
        TTick2 t = Blank(letter, scripNo, time, 'T');
        Tick2Set<float>(t, T2::TPrice, last);
        Tick2Set<int32_t>(t, T2::TTotalQty, s.TradedVolume);
        t.Flag = 'T';
        PutTick2(t, false);
        PutTick2(DayRange(letter, scripNo, time, price(s.Open), price(s.High), price(s.Low), last), false);
    }
    const TSpreadLevel& bid = s.Buy[0];
    const TSpreadLevel& offer = s.Sell[0];
    if (bid.Qty <= kCompactQtyLimit && offer.Qty <= kCompactQtyLimit)
        PutTick2(CompactLevel(letter, scripNo, time, 0, price(bid.Price), price(offer.Price), bid.Qty, offer.Qty), true);
}
