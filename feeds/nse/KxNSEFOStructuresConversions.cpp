#include "feeds/nse/KxNSEFOStructuresConversions.h"

#include "foundation/KxUtilsByte.h"

namespace {

void ReadLevel(const uint8_t* p, TSpreadLevel& out)
{
    out.Orders = LoadBESmallInt(p);
    out.Qty = LoadBELongInt(p + 2);
    out.Price = LoadBELongInt(p + 6);
}

} // namespace

void ReadSpreadRecord(const uint8_t* wire, TSpreadRecord& out)
{
    const auto i32 = [wire](int offset) { return LoadBELongInt(wire + offset); };
    out.Token1 = i32(0);
    out.Token2 = i32(4);
    out.Field8 = LoadBESmallInt(wire + 8);
    out.Field10 = LoadBESmallInt(wire + 10);
    out.Field12 = i32(12);
    out.TradedVolume = i32(16);
    out.TradedValue = LoadBEDouble(wire + 20);
    for (int level = 0; level < 5; ++level) {
        ReadLevel(wire + 28 + level * 10, out.Buy[level]);
        ReadLevel(wire + 78 + level * 10, out.Sell[level]);
    }
    out.TotalBuy = LoadBEDouble(wire + 128);
    out.TotalSell = LoadBEDouble(wire + 136);
    out.Open = i32(144);
    out.High = i32(148);
    out.Low = i32(152);
    out.LastPrice = i32(156);
    out.LastUpdateTime = i32(160);
}
