// TScripV3MS: whole symbol master records in memory, found by scrip number or token.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct TScripV3Record;

// One master record as held in memory: short strings cut to their room, the amount in
// units, GroupKey 0 replaced by the ScripNo, QtyFactor at least 1.
struct TScripV3Entry {
    int32_t ScripNo = 0;
    std::string Text4;
    std::string Symbol;
    std::string Series;
    std::string Text31;
    std::string Text57;
    int32_t IndexClass = 0;
    double Amount = 0;
    std::string Text67;
    int32_t GroupKey = 0;
    int32_t Value76 = 0;
    int32_t Value80 = 0;
    int32_t ExchToken = 0;
    int32_t QtyFactor = 1;
};

TScripV3Entry ScripV3Entry(const TScripV3Record& r);

class TScripV3MS {
public:
    // The largest quantity factor taken. The open a day record builds is kept with the
    // quantity factor x 10000 in an int32 field, and built trades are numbered from the
    // factor up to three times it, below the real trades: a larger factor overflows the one
    // and numbers the others past every real trade of a day, so that each counts as late.
    // Real lot sizes stay far below (tens of thousands at most).
    static constexpr int32_t kMaxQtyFactor = INT32_MAX / 10000;
    // At most this many refused records are named a file; the rest are counted.
    static constexpr int32_t kMaxRefusalLines = 10;

    // Appends one entry per whole record, in file order, to those held; a record whose
    // quantity factor passes kMaxQtyFactor is refused and named in Refusals and the error
    // log (file, record from 1, value). A file that cannot be opened or read throws (the
    // entries held stay); a trailing fragment is left in LastError.
    void LoadFromFile(const std::string& fileName);
    void Clear();

    // The first entry in load order with that scrip number or token; nullptr when none.
    const TScripV3Entry* FindByScripNo(int32_t scripNo) const;
    const TScripV3Entry* FindByToken(int32_t token) const;

    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    std::string LastError;
    // Lines naming the records the last load refused.
    std::vector<std::string> Refusals;

private:
    void Append(const TScripV3Record& r);

    std::vector<TScripV3Entry> FEntries;
    // Index of the first entry per key; emplace keeps the first.
    std::unordered_map<int32_t, uint32_t> FByScripNo;
    std::unordered_map<int32_t, uint32_t> FByToken;
};
