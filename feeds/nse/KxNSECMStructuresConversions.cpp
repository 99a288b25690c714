#include "feeds/nse/KxNSECMStructuresConversions.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsDate.h"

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

int64_t TradedValueOf(int32_t average, int32_t volume, int64_t factor)
{
    const int64_t product = static_cast<int64_t>(average) * volume;
    int64_t value = 0;
    if (__builtin_mul_overflow(product, factor, &value))
        return (product < 0) != (factor < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return value;
}

std::string_view FixedText(const void* p, size_t width)
{
    const auto* c = static_cast<const char*>(p);
    const void* zero = std::memchr(c, 0, width);
    return {c, zero ? static_cast<size_t>(static_cast<const char*>(zero) - c) : width};
}

namespace {

// The fields both quote records carry, prices / divisor, the traded value in ten-thousandths
// average x volume x valueFactor; the numbers of orders to orders(bid, level, count).
template <typename Q, typename O>
void ReadQuote(const uint8_t* wire, const TMBPLayout& layout, char exch, double divisor, int64_t valueFactor,
               TDateTime recordTime, Q& out, O&& orders)
{
    const uint8_t* r = wire + layout.Shift;
    const auto i32 = [r](int offset) { return LoadBELongInt(r + offset); };
    const auto price = [divisor](int32_t v) { return static_cast<float>(v / divisor); };
    out.Kind = 'M';
    out.ScripNo = 0;
    out.Exch = exch;
    out.Token = layout.WideToken ? LoadBELongInt(wire) : static_cast<int32_t>(LoadBEWord(wire));
    out.RecordTime = recordTime;
    out.Close = price(i32(196));
    out.Open = price(i32(200));
    const int32_t high = i32(204), low = i32(208);
    out.High = high < 0 ? 0.0f : price(high);
    out.Low = low < 0 ? 0.0f : price(low);
    out.LastPrice = price(i32(10));
    out.LastQty = i32(20);
    const int32_t volume = i32(6), avg = i32(28);
    out.Volume = volume;
    out.TradedValue = TradedValueOf(avg, volume, valueFactor);
    out.TradedValueCompanion = 0;
    out.AvgPrice = price(avg);
    out.TotalBuyQty = RoundToInt32(LoadBEDouble(r + 178));
    out.TotalSellQty = RoundToInt32(LoadBEDouble(r + 186));
    const uint8_t* depth = r + 54;
    for (int level = 0; level < 5; ++level) {
        const uint8_t* bid = depth + level * 12;
        const uint8_t* offer = depth + (level + 5) * 12;
        out.BidQty[level] = LoadBELongInt(bid);
        out.BidPrice[level] = price(LoadBELongInt(bid + 4));
        out.OfferQty[level] = LoadBELongInt(offer);
        out.OfferPrice[level] = price(LoadBELongInt(offer + 4));
        orders(true, level, LoadBESmallInt(bid + 8));
        orders(false, level, LoadBESmallInt(offer + 8));
    }
}

} // namespace

void MBPToQuoteRecord(const uint8_t* wire, const TMBPLayout& layout, char exch, TDateTime recordTime,
                      TQuoteRecord& out)
{
    // avg/100 x volume x 10,000 is exact in integers.
    ReadQuote(wire, layout, exch, 100.0, 100, recordTime, out, [&out](bool bid, int level, int16_t n) {
        (bid ? out.BidOrders : out.OfferOrders)[level] = n;
    });
    out.LastTradeTime = ExchangeSecondsToDateTime(LoadBELongInt(wire + layout.Shift + 24));
}

void MBPToShortQuoteRecord(const uint8_t* wire, const TMBPLayout& layout, char exch, double divisor,
                           int64_t valueFactor, TDateTime recordTime, TShortQuoteRecord& out, TQuoteOrders& orders)
{
    ReadQuote(wire, layout, exch, divisor, valueFactor, recordTime, out, [&orders](bool bid, int level, int16_t n) {
        orders[static_cast<size_t>(bid ? level : level + 5)] = n;
    });
    out.Extra1 = 0;
    out.Extra2 = 0;
    out.Flag = ' ';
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
