#include "tools/KxMCXPacketBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "foundation/KxUtilsByte.h"

namespace {

TBytes Digits(int32_t n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%05d", n);
    return TBytes(text, text + 5);
}

} // namespace

TBytes MCXQuoteData(const TSimMCXQuote& q)
{
    TBytes m(227, 0);
    uint8_t* p = m.data();
    StoreLE(p + 1, q.Token);
    p[6] = static_cast<uint8_t>(q.Instrument);
    StoreLE(p + 7, q.Volume);
    StoreLE(p + 11, q.LastPrice);
    StoreLE(p + 15, q.LastQty);
    StoreLE(p + 19, q.LastTradeTime);
    StoreLE(p + 23, q.AvgPrice);
    for (int l = 0; l < 5; ++l) {
        StoreLE(p + 27 + 14 * l, q.Buy[l].Qty);
        StoreLE(p + 31 + 14 * l, q.Buy[l].Price);
        StoreLE(p + 97 + 14 * l, q.Sell[l].Qty);
        StoreLE(p + 101 + 14 * l, q.Sell[l].Price);
    }
    StoreLE(p + 167, q.TotalBuy);
    StoreLE(p + 175, q.TotalSell);
    StoreLE(p + 185, q.Close);
    StoreLE(p + 189, q.Open);
    StoreLE(p + 193, q.High);
    StoreLE(p + 197, q.Low);
    StoreLE(p + 203, q.OpenInterest);
    StoreLE(p + 207, q.Companion);
    StoreLE(p + 219, q.TradedValue);
    return m;
}

TBytes MCXMessageWithLength(std::string_view lengthText, int code, const TBytes& data)
{
    TBytes m(5 + 16, 0);
    std::memcpy(m.data(), lengthText.data(), std::min<size_t>(5, lengthText.size()));
    StoreLE(m.data() + 5 + 4, static_cast<uint16_t>(code));
    m.insert(m.end(), data.begin(), data.end());
    return m;
}

TBytes MCXMessage(int code, const TBytes& data)
{
    const TBytes length = Digits(static_cast<int32_t>(16 + data.size()));
    return MCXMessageWithLength(std::string_view(reinterpret_cast<const char*>(length.data()), 5), code, data);
}

TBytes MCXQuoteMessage(const TSimMCXQuote& quote) { return MCXMessage(31038, MCXQuoteData(quote)); }

TBytes CompressDeflate(const TBytes& data, bool raw)
{
    z_stream s{};
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    TBytes out(deflateBound(&s, static_cast<uLong>(data.size())));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

TBytes MCXBlock(const TBytes& messages, bool raw)
{
    const TBytes packed = CompressDeflate(messages, raw);
    TBytes block = Digits(static_cast<int32_t>(packed.size()));
    block.insert(block.end(), packed.begin(), packed.end());
    return block;
}

int32_t MCXTradeTime(TDateTime t) { return static_cast<int32_t>(std::llround((t - 25569.0) * 86400.0)); }
