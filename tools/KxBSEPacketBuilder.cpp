#include "tools/KxBSEPacketBuilder.h"

#include <algorithm>
#include <cstring>

#include "foundation/KxUtilsByte.h"

namespace {

// Where a layout keeps the fields that differ (as the decoder reads them).
struct TLayout {
    int Size;
    int TotalBuy;
    int Unit;
    int Extra;
    int Depth;
    int Stride;
    int Offer;
};

const TLayout& LayoutOf(int32_t type)
{
    static constexpr TLayout a{144, 40, 48, 52, 64, 16, 8}, b{152, 40, 48, 52, 72, 16, 8},
        c{264, 64, 72, 76, 104, 32, 16};
    return type == 2007 ? b : type == 2020 ? c : a;
}

void Put32(TBytes& m, size_t at, int32_t v) { StoreLE(m.data() + at, v); }
void Put16(TBytes& m, size_t at, int v) { StoreLE(m.data() + at, static_cast<uint16_t>(v)); }

// The fixed part (header included) with the count at countAt (< 0: none), the records,
// then spare bytes.
TBytes WithRecords(int32_t type, int fixed, int countAt, int count, const TBytes& records, int spare)
{
    TBytes m(static_cast<size_t>(fixed), 0);
    if (countAt >= 0)
        Put16(m, static_cast<size_t>(countAt), count);
    m.insert(m.end(), records.begin(), records.end());
    m.resize(m.size() + static_cast<size_t>(spare), 0);
    TBytes header = BSEHeader(0, static_cast<int32_t>(m.size()) - 8, type);
    std::copy(header.begin(), header.end(), m.begin());
    return m;
}

} // namespace

TBytes BSEHeader(int32_t first, int32_t size, int32_t type)
{
    TBytes h(12);
    Put32(h, 0, first);
    Put32(h, 4, size);
    Put32(h, 8, type);
    return h;
}

TBytes BSEMessage(int32_t type, const TBytes& afterHeader)
{
    TBytes m = BSEHeader(0, static_cast<int32_t>(afterHeader.size()) + 4, type);
    m.insert(m.end(), afterHeader.begin(), afterHeader.end());
    return m;
}

TBytes BSEPictureMessage(int32_t type, const std::vector<TSimBSEPicture>& pictures, int count, int spare)
{
    const TLayout& l = LayoutOf(type);
    TBytes records(pictures.size() * static_cast<size_t>(l.Size), 0);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const TSimBSEPicture& p = pictures[i];
        const size_t r = i * static_cast<size_t>(l.Size);
        const int32_t head[] = {p.Code,   p.Open,        p.Close,   p.High,     p.Low,
                                p.Companion, p.Volume, p.TradedValue, p.LastQty, p.LastPrice};
        for (size_t f = 0; f < std::size(head); ++f)
            Put32(records, r + 4 * f, head[f]);
        Put32(records, r + static_cast<size_t>(l.TotalBuy), p.TotalBuy);
        Put32(records, r + static_cast<size_t>(l.TotalBuy) + 4, p.TotalSell);
        records[r + static_cast<size_t>(l.Unit)] = static_cast<uint8_t>(p.Unit);
        records[r + static_cast<size_t>(l.Unit) + 1] = static_cast<uint8_t>(p.Flag);
        Put32(records, r + static_cast<size_t>(l.Extra), p.Extra1);
        Put32(records, r + static_cast<size_t>(l.Extra) + 4, p.Extra2);
        Put32(records, r + static_cast<size_t>(l.Extra) + 8, p.AvgPrice);
        for (size_t k = 0; k < 5; ++k) {
            const size_t at = r + static_cast<size_t>(l.Depth + static_cast<int>(k) * l.Stride);
            Put32(records, at, p.Levels[k].BidPrice);
            Put32(records, at + 4, p.Levels[k].BidQty);
            Put32(records, at + static_cast<size_t>(l.Offer), p.Levels[k].OfferPrice);
            Put32(records, at + static_cast<size_t>(l.Offer) + 4, p.Levels[k].OfferQty);
        }
    }
    const int n = count < 0 ? static_cast<int>(pictures.size()) : count;
    if (type == 2007)
        return WithRecords(type, 36, -1, 0, records, spare);
    return type == 2020 ? WithRecords(type, 36, 34, n, records, spare) : WithRecords(type, 20, 16, n, records, spare);
}

TBytes BSETouchlineMessage(const std::vector<TSimBSETouchline>& touchlines, int count, int spare)
{
    TBytes records(touchlines.size() * 32, 0);
    for (size_t i = 0; i < touchlines.size(); ++i) {
        const TSimBSETouchline& t = touchlines[i];
        const size_t r = i * 32;
        Put32(records, r, t.Code);
        Put32(records, r + 4, t.BidPrice);
        Put32(records, r + 8, t.BidQty);
        Put32(records, r + 16, t.OfferPrice);
        Put32(records, r + 20, t.OfferQty);
        Put32(records, r + 24, t.LastPrice);
        StoreLE(records.data() + r + 28, t.Volume);
    }
    return WithRecords(1901, 16, 14, count < 0 ? static_cast<int>(touchlines.size()) : count, records, spare);
}

TBytes BSEIndexMessage(int32_t type, const std::vector<TSimBSEIndex>& indexes, int count)
{
    const bool wide = type == 2011 || type == 2012;
    const size_t size = wide ? 40 : 32;
    TBytes records(indexes.size() * size, 0);
    for (size_t i = 0; i < indexes.size(); ++i) {
        const TSimBSEIndex& x = indexes[i];
        const int32_t fields[] = {x.Code, x.High, x.Low, x.Open, x.Close, x.Current};
        for (size_t f = 0; f < std::size(fields); ++f)
            Put32(records, i * size + 4 * f, fields[f]);
    }
    const int n = count < 0 ? static_cast<int>(indexes.size()) : count;
    return wide ? WithRecords(type, 36, 34, n, records, 0) : WithRecords(type, 24, 14, n, records, 0);
}

TBytes BSEVarMessage(const std::vector<TSimBSEVar>& vars)
{
    TBytes records(vars.size() * 12, 0);
    for (size_t i = 0; i < vars.size(); ++i) {
        Put32(records, i * 12, vars[i].Code);
        Put32(records, i * 12 + 4, vars[i].Value1);
        Put32(records, i * 12 + 8, vars[i].Value2);
    }
    return WithRecords(4444, 16, 14, static_cast<int>(vars.size()), records, 0);
}

TBytes BSESensexMessage(int32_t type, int32_t value)
{
    TBytes m = WithRecords(type, type == 1911 ? 24 : 20, -1, 0, {}, 0);
    Put32(m, 16, value);
    return m;
}

TBytes BSETimeMessage(int hour, int minute)
{
    TBytes m = WithRecords(1908, 18, -1, 0, {}, 0);
    Put16(m, 14, hour);
    Put16(m, 16, minute);
    return m;
}

TBytes BSENewsMessage(std::string_view text)
{
    TBytes m = WithRecords(1902, 64, -1, 0, {}, 0);
    std::memcpy(m.data() + 24, text.data(), std::min<size_t>(40, text.size()));
    return m;
}

TBytes BSESessionMessage(int32_t type, int number)
{
    TBytes m = WithRecords(type, 14, -1, 0, {}, 0);
    Put16(m, 12, number);
    return m;
}

TBytes Joined(const std::vector<TBytes>& parts)
{
    TBytes all;
    for (const TBytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
