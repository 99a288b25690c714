// TSeriesSymbol2ScripNo: (symbol, series) to scrip number, for calendar-spread contracts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fields a symbol index keeps of one master record, as stored (no replacements).
struct TSymbolKeyRecord {
    int32_t ScripNo = 0;
    std::string Symbol;
    int32_t IndexClass = 0;
    int32_t QtyFactor = 0;
    int32_t GroupKey = 0;
    std::string Series;
};

// Trimmed series followed directly by the trimmed symbol.
std::string SeriesSymbolKey(std::string_view symbol, std::string_view series);

class TSeriesSymbol2ScripNo {
public:
    // False when the file cannot be opened; else adds the records that pass the filter
    // (IndexClass 2 or more; the series rule below), sorts and returns true.
    bool LoadFromFile(const std::string& fileName);
    // Found: sets the three outputs from the record. Absent: scrip number 0, quantity
    // factor 1, group key untouched.
    void Lookup(std::string_view symbol, std::string_view series, int32_t& scripNo, int32_t& qtyFactor,
                int32_t& groupKey) const;

    int32_t Count() const { return static_cast<int32_t>(FRecords.size()); }

    // Off: every series but "ACTIVE" and the three spread series; on: only the spread series.
    bool SpreadOnly = false;
    std::string LastError;

private:
    struct TKeyed {
        std::string Key;
        TSymbolKeyRecord Record;
    };
    std::vector<TKeyed> FRecords;
};
