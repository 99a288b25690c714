#include "feeds/nse/KxNSECMStructuresConversions.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsDate.h"

namespace {

float Hundredths(int32_t v) { return static_cast<float>(v / 100.0); }

// Nearest integer, ties to even; out-of-range values saturate and NaN gives 0.
int32_t RoundToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r <= std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

} // namespace

std::string_view FixedText(const void* p, size_t width)
{
    const auto* c = static_cast<const char*>(p);
    const void* zero = std::memchr(c, 0, width);
    return {c, zero ? static_cast<size_t>(static_cast<const char*>(zero) - c) : width};
}

void MBPToQuoteRecord(const uint8_t* wire, const TMBPLayout& layout, char exch, TDateTime recordTime,
                      TQuoteRecord& out)
{
    const uint8_t* r = wire + layout.Shift;
    const auto i32 = [r](int offset) { return LoadBELongInt(r + offset); };
    out.Kind = 'M';
    out.ScripNo = 0;
    out.Exch = exch;
    out.Token = layout.WideToken ? LoadBELongInt(wire) : static_cast<int32_t>(LoadBEWord(wire));
    out.RecordTime = recordTime;
    out.Close = Hundredths(i32(196));
    out.Open = Hundredths(i32(200));
    const int32_t high = i32(204), low = i32(208);
    out.High = high < 0 ? 0.0f : Hundredths(high);
    out.Low = low < 0 ? 0.0f : Hundredths(low);
    out.LastPrice = Hundredths(i32(10));
    out.LastTradeTime = ExchangeSecondsToDateTime(i32(24));
    out.LastQty = i32(20);
    const int32_t volume = i32(6), avg = i32(28);
    out.Volume = volume;
    // avg/100 x volume x 10,000 is exact in integers; the 64-bit product wraps like the
    // record's own arithmetic instead of overflowing.
    out.TradedValue = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(avg) * volume) * 100u);
    out.TradedValueCompanion = 0;
    out.AvgPrice = Hundredths(avg);
    out.TotalBuyQty = RoundToInt32(LoadBEDouble(r + 178));
    out.TotalSellQty = RoundToInt32(LoadBEDouble(r + 186));
    const uint8_t* depth = r + 54;
    for (int level = 0; level < 5; ++level) {
        const uint8_t* bid = depth + level * 12;
        const uint8_t* offer = depth + (level + 5) * 12;
        out.BidQty[level] = LoadBELongInt(bid);
        out.BidPrice[level] = Hundredths(LoadBELongInt(bid + 4));
        out.BidOrders[level] = LoadBESmallInt(bid + 8);
        out.OfferQty[level] = LoadBELongInt(offer);
        out.OfferPrice[level] = Hundredths(LoadBELongInt(offer + 4));
        out.OfferOrders[level] = LoadBESmallInt(offer + 8);
    }
}

void ReadIndexWireRecord(const uint8_t* wire, TIndexWireRecord& out)
{
    std::memcpy(out.Name, wire, sizeof out.Name);
    out.Current = LoadBELongInt(wire + 22);
    out.High = LoadBELongInt(wire + 26);
    out.Low = LoadBELongInt(wire + 30);
    out.Open = LoadBELongInt(wire + 34);
    out.Close = LoadBELongInt(wire + 38);
    out.Reserved42 = LoadBELongInt(wire + 42);
    out.YearHigh = LoadBELongInt(wire + 46);
    out.YearLow = LoadBELongInt(wire + 50);
    out.Reserved54[0] = LoadBELongInt(wire + 54);
    out.Reserved54[1] = LoadBELongInt(wire + 58);
    out.MarketCap = LoadBELongWord(wire + 62);
    out.Reserved66 = LoadBELongWord(wire + 66);
    std::memcpy(out.Reserved70, wire + 70, sizeof out.Reserved70);
}

void IndexWireToRecord(const TIndexWireRecord& wire, double divisor, int32_t scripNo, TDateTime time,
                       TIndexRecord& out)
{
    out.Exch = 'N';
    out.ScripNo = scripNo;
    out.RecordTime = time;
    out.Close = static_cast<float>(wire.Close / divisor);
    out.Open = static_cast<float>(wire.Open / divisor);
    out.High = static_cast<float>(wire.High / divisor);
    out.Low = static_cast<float>(wire.Low / divisor);
    out.Current = static_cast<float>(wire.Current / divisor);
}
