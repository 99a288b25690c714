#include "tools/KxTickLine.h"

#include <cstdio>

#include "foundation/KxUtilsDate.h"

const char* const kTickLegend =
    "Each packet: name, flag as sent (R raw, L LZO-packed; read unpacked), value, body bytes:\n"
    "  bcast.ticks.r.N  a broadcast; N counts the server's broadcast and selective packets\n"
    "                   since it started (from 20001); value: the sequence number it brings\n"
    "                   the stream to\n"
    "  bcast.ticks.s.N  the same for a client that selected scrips (N from the same count);\n"
    "                   bcast.ticks.s. alone: the snapshot of scrips just selected\n"
    "  bcast.ticks.c.N  catch-up from the store, N sequence numbers behind; value: the\n"
    "                   number of its last record\n"
    "  ticks.reply.scrip.trades.S  a trade history (--trades): time, price, total quantity,\n"
    "                   trade flag (with --oi: OI and the open interest)\n"
    "  Its ticks follow, indented, one a line.\n"
    "Exchanges (first column): N NSE cash (and BSE index records), F NSE F&O,\n"
    "  U NSE currency futures, X NCDEX, B BSE, R BSE sensex, M MCX, C MCX-SX\n"
    "Each tick: exchange, scrip, kind, time, then by kind (third column; X and C there are\n"
    "  kinds, not the exchanges NCDEX and MCX-SX):\n"
    "  T trade         price, last quantity, total quantity (or trade number), flag\n"
    "  Z trade         price, total quantity, further value, flag\n"
    "  X traded value  companion, value\n"
    "  D day range     open, high, low\n"
    "  C close         previous close\n"
    "  1..5 level      bid quantity, bid price, offer price, offer quantity\n"
    "  Q depth         side (B bid, O offer), level, price, quantity, orders\n"
    "  P book totals   average price, buy quantity, sell quantity\n"
    "  I open interest open interest, its high, its low\n"
    "Trade flags: T as the feed gave it, B or S nearer the bid or the offer, O, H or L a new\n"
    "  open, high or low the server made from a day range; C and N come from other servers\n";

std::string TickLine(const TTick2& t)
{
    using namespace T2;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%c %8d %c %s ", t.Exch, t.ScripNo, t.Kind,
                                FormatDateTime("hh:nn:ss", EpochSecondsToDateTime(t.Time)).c_str());
    char* rest = line + n;
    const size_t room = sizeof line - static_cast<size_t>(n);
    const char flag = t.Flag ? static_cast<char>(t.Flag) : ' ';
    switch (t.Kind) {
    case 'T':
        std::snprintf(rest, room, " %10.2f %8d %10u %c", Tick2Single(t, TPrice), Tick2Int(t, TLastQty),
                      Tick2Get<uint32_t>(t, TTotalQty), flag);
        break;
    case 'Z':
        std::snprintf(rest, room, " %10.2f %10d %10.0f %c", Tick2Single(t, ZPrice), Tick2Int(t, ZTotalQty),
                      Tick2Single(t, ZFurther), flag);
        break;
    case 'X':
        std::snprintf(rest, room, " %10d %14.2f", Tick2Int(t, XCompanion),
                      static_cast<double>(Tick2Get<int64_t>(t, XTradedValue)) / 10000.0);
        break;
    case 'D':
        std::snprintf(rest, room, " %10.2f %10.2f %10.2f", Tick2Single(t, DOpen), Tick2Single(t, DHigh),
                      Tick2Single(t, DLow));
        break;
    case 'C':
        std::snprintf(rest, room, " %10.2f", Tick2Single(t, CPrevClose));
        break;
    case '1': case '2': case '3': case '4': case '5':
        std::snprintf(rest, room, " %8u %10.2f %10.2f %8u", Tick2Get<uint16_t>(t, LBidQty),
                      Tick2Single(t, LBidPrice), Tick2Single(t, LOfferPrice), Tick2Get<uint16_t>(t, LOfferQty));
        break;
    case 'Q':
        std::snprintf(rest, room, " %c %u %10.2f %8d %5u", Tick2Get<char>(t, QSide), Tick2Get<uint8_t>(t, QLevel),
                      Tick2Single(t, QPrice), Tick2Int(t, QQty), Tick2Get<uint16_t>(t, QOrders));
        break;
    case 'P':
        std::snprintf(rest, room, " %10.2f %8d %8d", Tick2Single(t, PAvgPrice), Tick2Int(t, PBuyQty),
                      Tick2Int(t, PSellQty));
        break;
    case 'I':
        std::snprintf(rest, room, " %10d %10d %10d", Tick2Int(t, IOI), Tick2Int(t, IOIHigh), Tick2Int(t, IOILow));
        break;
    default:
        break;
    }
    return line;
}
