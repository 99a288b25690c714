#include "tools/KxNSEPacketBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <lzo/lzo1z.h>
#include <stdexcept>

#include "foundation/KxUtilsByte.h"
#include "foundation/KxUtilsDate.h"

namespace {

void PutText(uint8_t* p, size_t width, std::string_view text)
{
    std::memcpy(p, text.data(), std::min(width, text.size()));
}

void Put32(uint8_t* p, int32_t v) { StoreBELongWord(p, static_cast<uint32_t>(v)); }
void Put16(uint8_t* p, int32_t v) { StoreBEWord(p, static_cast<uint16_t>(v)); }

} // namespace

int32_t NSELogTime(TDateTime t)
{
    return static_cast<int32_t>(std::llround((t - EncodeDate(1980, 1, 1)) * 86400.0));
}

TBytes NSEMessageWithLength(const TNSEFamilyPolicy& policy, uint8_t marketType, int16_t transCode,
                            int32_t logTime, int16_t length, const TBytes& body)
{
    TBytes m(8 + static_cast<size_t>(policy.MessageHeaderSize), 0);
    m[0] = marketType;
    uint8_t* h = m.data() + 8;
    Put32(h + policy.LogTimeOffset, logTime);
    Put16(h + policy.TransCodeOffset, transCode);
    Put16(h + policy.LengthOffset, length);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

TBytes NSEMessage(const TNSEFamilyPolicy& policy, uint8_t marketType, int16_t transCode, int32_t logTime,
                  const TBytes& body)
{
    return NSEMessageWithLength(policy, marketType, transCode, logTime,
                                static_cast<int16_t>(policy.MessageHeaderSize + body.size()), body);
}

TBytes NSEMBPBody(const std::vector<TSimQuote>& quotes, const TMBPLayout& layout)
{
    const size_t size = static_cast<size_t>(layout.Size);
    TBytes b(2 + quotes.size() * size, 0);
    Put16(b.data(), static_cast<int32_t>(quotes.size()));
    for (size_t i = 0; i < quotes.size(); ++i) {
        const TSimQuote& q = quotes[i];
        uint8_t* w = b.data() + 2 + i * size;
        if (layout.WideToken)
            Put32(w, q.Token);
        else
            Put16(w, q.Token);
        uint8_t* r = w + layout.Shift;
        Put32(r + 6, q.Volume);
        Put32(r + 10, q.LastPrice);
        Put32(r + 20, q.LastQty);
        Put32(r + 24, q.LastTradeTime);
        Put32(r + 28, q.AvgPrice);
        for (int l = 0; l < 5; ++l) {
            uint8_t* bid = r + 54 + l * 12;
            uint8_t* offer = r + 54 + (l + 5) * 12;
            Put32(bid, q.Bids[l].Qty);
            Put32(bid + 4, q.Bids[l].Price);
            Put16(bid + 8, q.Bids[l].Orders);
            Put32(offer, q.Offers[l].Qty);
            Put32(offer + 4, q.Offers[l].Price);
            Put16(offer + 8, q.Offers[l].Orders);
        }
        StoreBEDouble(r + 178, q.TotalBuy);
        StoreBEDouble(r + 186, q.TotalSell);
        Put32(r + 196, q.Close);
        Put32(r + 200, q.Open);
        Put32(r + 204, q.High);
        Put32(r + 208, q.Low);
    }
    return b;
}

TBytes NSEOIBody(const std::vector<TSimOI>& records, bool shortTokens)
{
    const size_t size = shortTokens ? 6 : 8;
    TBytes b(records.size() * size, 0);
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* r = b.data() + i * size;
        if (shortTokens)
            Put16(r, records[i].Token);
        else
            Put32(r, records[i].Token);
        Put32(r + size - 4, records[i].OpenInterest);
    }
    return b;
}

TBytes NSEMarketWatchBody(const std::vector<TSimMarketWatch>& records)
{
    TBytes b(2 + records.size() * 86, 0);
    Put16(b.data(), static_cast<int32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* r = b.data() + 2 + i * 86;
        Put32(r, records[i].Token);
        for (int l = 0; l < 3; ++l) {
            const TSimMarketWatch::TLevel& level = records[i].Levels[l];
            uint8_t* p = r + 6 + l * 26;
            for (const int32_t v : {level.BuyQty, level.BuyPrice, level.SellQty, level.SellPrice, level.LastPrice,
                                    level.LastTradeTime}) {
                Put32(p, v);
                p += 4;
            }
        }
        Put32(r + 82, records[i].OpenInterest);
    }
    return b;
}

TBytes NSETickerBody(const std::vector<TSimTicker>& records)
{
    TBytes b(2 + records.size() * 26, 0);
    Put16(b.data(), static_cast<int32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const TSimTicker& t = records[i];
        uint8_t* r = b.data() + 2 + i * 26;
        Put32(r, t.Token);
        Put32(r + 6, t.FillPrice);
        Put32(r + 10, t.FillVolume);
        Put32(r + 14, t.OpenInterest);
        Put32(r + 18, t.DayHighOI);
        Put32(r + 22, t.DayLowOI);
    }
    return b;
}

TBytes NSESpreadBody(const TSimSpread& s)
{
    TBytes b(164, 0);
    Put32(b.data(), s.Token1);
    Put32(b.data() + 4, s.Token2);
    Put32(b.data() + 16, s.TradedVolume);
    for (const auto& [at, level] : {std::pair{28, s.Buy}, std::pair{78, s.Sell}}) {
        Put16(b.data() + at, level.Orders);
        Put32(b.data() + at + 2, level.Qty);
        Put32(b.data() + at + 6, level.Price);
    }
    Put32(b.data() + 144, s.Open);
    Put32(b.data() + 148, s.High);
    Put32(b.data() + 152, s.Low);
    Put32(b.data() + 156, s.LastPrice);
    Put32(b.data() + 160, s.LastUpdateTime);
    return b;
}

TBytes NSEFOBhavCopyBody(const std::vector<TSimFOBhavCopy>& records)
{
    TBytes b(4 + records.size() * 74, 0);
    Put16(b.data() + 2, static_cast<int32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const TSimFOBhavCopy& x = records[i];
        uint8_t* r = b.data() + 4 + i * 74;
        PutText(r, 6, x.Instrument);
        PutText(r + 6, 10, x.Symbol);
        Put32(r + 16, x.Expiry);
        Put32(r + 20, x.StrikePrice);
        PutText(r + 24, 2, x.OptionType);
        Put32(r + 30, x.Open);
        Put32(r + 34, x.High);
        Put32(r + 38, x.Low);
        Put32(r + 42, x.Close);
        Put32(r + 46, x.TradedQty);
        StoreBEDouble(r + 50, x.TradedValue);
        Put32(r + 58, x.PrevClose);
        Put32(r + 62, x.OpenInterest);
        Put32(r + 66, x.PrevOpenInterest);
    }
    return b;
}

namespace {

// Where a member's status and journal messages keep their fields.
struct TTextLayout {
    size_t Size;
    size_t KindAt;
    size_t TextAt;
};

TTextLayout TextLayout(const TNSEFamilyPolicy& policy)
{
    if (&policy == &kNSECMPolicy)
        return {257, 12, 18};
    if (&policy == &kNCXPolicy)
        return {277, 32, 38};
    return {279, 34, 40};
}

} // namespace

TBytes NSEStatusBody(const TNSEFamilyPolicy& policy, int16_t marketKind, std::string_view text)
{
    const TTextLayout l = TextLayout(policy);
    TBytes b(l.Size, 0);
    Put16(b.data() + l.KindAt, marketKind);
    PutText(b.data() + l.TextAt, 239, text);
    return b;
}

TBytes NSEJournalBody(const TNSEFamilyPolicy& policy, std::string_view actionCode, std::string_view text)
{
    const TTextLayout l = TextLayout(policy);
    TBytes b(l.Size, 0);
    PutText(b.data() + 7, 3, actionCode);
    Put16(b.data() + l.TextAt - 2, static_cast<int32_t>(std::min<size_t>(text.size(), 239)));
    PutText(b.data() + l.TextAt, 239, text);
    return b;
}

TBytes NSEIndexBody(const std::vector<TSimIndex>& indexes)
{
    TBytes b(2 + indexes.size() * 72, 0);
    Put16(b.data(), static_cast<int32_t>(indexes.size()));
    for (size_t i = 0; i < indexes.size(); ++i) {
        const TSimIndex& x = indexes[i];
        uint8_t* r = b.data() + 2 + i * 72;
        PutText(r, 21, x.Name);
        Put32(r + 22, x.Current);
        Put32(r + 26, x.High);
        Put32(r + 30, x.Low);
        Put32(r + 34, x.Open);
        Put32(r + 38, x.Close);
        Put32(r + 46, x.YearHigh);
        Put32(r + 50, x.YearLow);
        StoreBELongWord(r + 62, x.MarketCap);
    }
    return b;
}

TBytes NSEIndustryIndexBody(const std::vector<std::pair<std::string, int32_t>>& values)
{
    TBytes b(2 + values.size() * 19, 0);
    Put16(b.data(), static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t* r = b.data() + 2 + i * 19;
        PutText(r, 15, values[i].first);
        Put32(r + 15, values[i].second);
    }
    return b;
}

TBytes NSEStatusBody(int16_t marketKind, std::string_view text)
{
    return NSEStatusBody(kNSECMPolicy, marketKind, text);
}

TBytes NSEJournalBody(std::string_view actionCode, std::string_view text)
{
    return NSEJournalBody(kNSECMPolicy, actionCode, text);
}

TBytes NSEBhavCopyBody(const std::vector<TSimQuote>& quotes, std::string_view series,
                       const std::vector<std::string>& symbols)
{
    TBytes b(4 + quotes.size() * 58, 0);
    Put16(b.data() + 2, static_cast<int32_t>(quotes.size()));
    for (size_t i = 0; i < quotes.size(); ++i) {
        const TSimQuote& q = quotes[i];
        uint8_t* r = b.data() + 4 + i * 58;
        PutText(r, 10, i < symbols.size() ? symbols[i] : std::string());
        PutText(r + 10, 2, series);
        Put32(r + 14, q.Open);
        Put32(r + 18, q.High);
        Put32(r + 22, q.Low);
        Put32(r + 26, q.LastPrice);
        Put32(r + 30, q.Volume);
        StoreBEDouble(r + 34, static_cast<double>(q.AvgPrice) * q.Volume / 100.0);
        Put32(r + 42, q.Close);
        Put32(r + 46, q.High);
        Put32(r + 50, q.Low);
    }
    return b;
}

TBytes CompressLZO1Z(const TBytes& data)
{
    static const int init = lzo_init();
    if (init != LZO_E_OK)
        throw std::runtime_error("liblzo2 failed to initialise");
    static TBytes work(LZO1Z_999_MEM_COMPRESS);
    TBytes out(data.size() + data.size() / 16 + 64 + 3);
    lzo_uint packed = out.size();
    if (lzo1z_999_compress(data.data(), data.size(), out.data(), &packed, work.data()) != LZO_E_OK)
        throw std::runtime_error("LZO1Z compression failed");
    out.resize(packed);
    return out;
}

TBytes NSEPacket(const std::vector<TNSEBlock>& blocks)
{
    TBytes p(4, 0);
    Put16(p.data() + 2, static_cast<int32_t>(blocks.size()));
    for (const TNSEBlock& block : blocks) {
        TBytes packed;
        if (block.Compressed)
            packed = CompressLZO1Z(block.Message);
        const bool compressed = block.Compressed && !packed.empty() && packed.size() <= 512;
        const TBytes& bytes = compressed ? packed : block.Message;
        const size_t at = p.size();
        p.resize(at + 2);
        Put16(p.data() + at, compressed ? static_cast<int32_t>(bytes.size()) : 0);
        p.insert(p.end(), bytes.begin(), bytes.end());
    }
    return p;
}

TBytes NSEPacket(const TNSEFamilyPolicy& policy, const std::vector<TNSEBlock>& blocks)
{
    TBytes p = NSEPacket(blocks);
    if (policy.FirstByteIsOne)
        p[0] = 1;
    return p;
}

uint8_t NSEMarketType(const TNSEFamilyPolicy& policy)
{
    return static_cast<uint8_t>(policy.CompressedMarketType >= 0 ? policy.CompressedMarketType
                                                                 : std::max(policy.PlainMarketType, 0));
}
