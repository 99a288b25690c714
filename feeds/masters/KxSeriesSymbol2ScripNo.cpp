#include "feeds/masters/KxSeriesSymbol2ScripNo.h"

#include <algorithm>
#include <cstring>

#include "feeds/masters/KxMasterFile.h"
#include "foundation/KxUtilsString.h"

namespace {

bool IsSpreadSeries(std::string_view series)
{
    return series == "FUTCN" || series == "FUTCF" || series == "FUTNF";
}

} // namespace

std::string SeriesSymbolKey(std::string_view symbol, std::string_view series)
{
    std::string key(TrimView(series));
    key += TrimView(symbol);
    return key;
}

bool TSeriesSymbol2ScripNo::LoadFromFile(const std::string& fileName)
{
    const TMasterRead read = ReadFixedRecords(fileName, sizeof(TScripV3Record), [this](const uint8_t* p) {
        TScripV3Record r;
        std::memcpy(&r, p, sizeof r);
        if (r.IndexClass < 2)
            return;
        const std::string_view series = TrimView(r.Series.Value());
        if (SpreadOnly ? !IsSpreadSeries(series) : (series == "ACTIVE" || IsSpreadSeries(series)))
            return;
        TKeyed k;
        k.Record = {r.ScripNo, std::string(r.Symbol.Value()), r.IndexClass, r.QtyFactor, r.GroupKey,
                    std::string(r.Series.Value())};
        k.Key = SeriesSymbolKey(k.Record.Symbol, k.Record.Series);
        FRecords.push_back(std::move(k));
    });
    LastError = read.Error;
    if (!read.Opened)
        return false;
    // Byte-wise ordinal order, a proper prefix first: std::string's own comparison.
    std::stable_sort(FRecords.begin(), FRecords.end(), [](const TKeyed& a, const TKeyed& b) { return a.Key < b.Key; });
    return true;
}

void TSeriesSymbol2ScripNo::Lookup(std::string_view symbol, std::string_view series, int32_t& scripNo,
                                   int32_t& qtyFactor, int32_t& groupKey) const
{
    const std::string key = SeriesSymbolKey(symbol, series);
    const auto it = std::lower_bound(FRecords.begin(), FRecords.end(), key,
                                     [](const TKeyed& r, const std::string& k) { return r.Key < k; });
    if (it == FRecords.end() || it->Key != key) {
        scripNo = 0;
        qtyFactor = 1;
        return;
    }
    scripNo = it->Record.ScripNo;
    qtyFactor = it->Record.QtyFactor;
    groupKey = it->Record.GroupKey;
}
