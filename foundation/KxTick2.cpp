#include "foundation/KxTick2.h"

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"

void InitTick2(TTick2& r, char exchange)
{
    std::memset(&r, 0, sizeof r);
    r.Exch = exchange;
    r.Mark = 'R';
}

int32_t SyntheticTradeNumber(int32_t tickTime)
{
    // Tick times count whole days from a midnight; one before the base is a day earlier.
    const int32_t second = (tickTime % 86400 + 86400) % 86400;
    return 3 * (second + 2);
}

std::string Tick2ToText(const TTick2& r)
{
    // Char fields print as one-character strings, as the record's bytes are.
    const char exch[2] = {r.Exch, 0};
    const char mark[2] = {r.Mark, 0};
    const char kind[2] = {r.Kind, 0};
    const char flag[2] = {static_cast<char>(r.Flag), 0};

    std::string line = Format("%s %s %5d %s ", exch, mark, r.ScripNo, kind);
    line += FormatDateTime("ddd dd hh:nn:ss", EpochSecondsToDateTime(r.Time));

    using namespace T2;
    switch (r.Kind) {
    case 'T':
        AppendFormat(line, "%9.4f %7d %8u %s", Tick2Single(r, TPrice), Tick2Int(r, TLastQty),
                     Tick2Get<uint32_t>(r, TTotalQty), flag);
        break;
    case 'Z':
        AppendFormat(line, "%9.4f %7d %10.0f %s", Tick2Single(r, ZPrice), Tick2Int(r, ZTotalQty),
                     Tick2Single(r, ZFurther), flag);
        break;
    case 'Q': {
        const char side[2] = {static_cast<char>(Tick2Get<uint8_t>(r, QSide)), 0};
        AppendFormat(line, "%s %1d %9.4f %7d %4d", side, Tick2Get<uint8_t>(r, QLevel),
                     Tick2Single(r, QPrice), Tick2Int(r, QQty), Tick2Get<uint16_t>(r, QOrders));
        break;
    }
    case '1':
        AppendFormat(line, "%7d %9.4f %9.4f %7d", Tick2Get<uint16_t>(r, LBidQty),
                     Tick2Single(r, LBidPrice), Tick2Single(r, LOfferPrice),
                     Tick2Get<uint16_t>(r, LOfferQty));
        break;
    case 'D':
        AppendFormat(line, "%9.4f %9.4f %9.4f ", Tick2Single(r, DOpen), Tick2Single(r, DHigh),
                     Tick2Single(r, DLow));
        break;
    case 'P':
        AppendFormat(line, "%9.4f %7d %7d ", Tick2Single(r, PAvgPrice), Tick2Int(r, PBuyQty),
                     Tick2Int(r, PSellQty));
        break;
    case 'I':
        AppendFormat(line, "%7d ", Tick2Int(r, IOI));
        break;
    case 'C':
        AppendFormat(line, "%9.4f %9.4f ", Tick2Single(r, 11), Tick2Single(r, CPrevClose));
        break;
    case 'X':
        AppendFormat(line, "%8d %9.0f ", Tick2Int(r, XCompanion),
                     static_cast<double>(Tick2Get<int64_t>(r, XTradedValue)) / 10000.0);
        break;
    default:
        break;
    }
    return line;
}

std::string Tick2KindLabel(const TTick2& r)
{
    switch (r.Kind) {
    case 'Q':
        return {static_cast<char>(Tick2Get<uint8_t>(r, T2::QSide)),
                static_cast<char>('0' + Tick2Get<uint8_t>(r, T2::QLevel))};
    case '1': case '2': case '3': case '4': case '5':
        return {'Q', r.Kind};
    default:
        // 'T' included: the trade flag stays out, so all trades of a scrip share one key.
        return {r.Kind, ' '};
    }
}

// The values are copied as bytes: a price's bits reach the file as they are, NaNs included.
TTick2TradePack PackTick2Trade(const TTick2& r)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    TTick2TradePack p{r.ScripNo, r.Time, 0, 0, static_cast<char>(r.Flag)};
    std::memcpy(&p.LastRate, b + T2::TPrice, 4);
    std::memcpy(&p.TotalQty, b + T2::TTotalQty, 4);
    return p;
}

TTick2PricePack PackTick2Price(const TTick2& r)
{
    TTick2PricePack p{r.ScripNo, r.Time, {}};
    std::memcpy(p.Value, reinterpret_cast<const uint8_t*>(&r) + T2::TPrice, sizeof p.Value);
    return p;
}
