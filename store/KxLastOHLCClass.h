// The last-OHLC summary: one record of 20 values per scrip, loaded at start-up from the
// segments' last-OHLC files. The Tick2 builder seeds a new OHLC row's open interest from it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct TLastOHLCRecord {
    int32_t ScripNo;
    int32_t Values[20]; // Values[12], the thirteenth, × quantity factor seeds open interest
};
#pragma pack(pop)
static_assert(sizeof(TLastOHLCRecord) == 84);

class TScripwiseSummary {
public:
    TScripwiseSummary() = default;
    TScripwiseSummary(const TScripwiseSummary&) = delete;
    TScripwiseSummary& operator=(const TScripwiseSummary&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FRecords.size()); }
    // Text of the last load, or of its error.
    const std::string& Message() const { return FMessage; }

    // The scrip's record; a scrip not yet held gets a zeroed record at its sorted place.
    // The pointer stays valid for the store's lifetime.
    TLastOHLCRecord* GetRecord(int32_t scrip);
    void UpdateRecord(const TLastOHLCRecord& record);

    // Merges the file's records; false (with the message) when the file is missing.
    // A read error throws std::runtime_error with the message; records merged stay.
    bool LoadFromFile(const std::string& fileName, std::string& message);

private:
    std::deque<TLastOHLCRecord> FStorage;  // stable addresses
    std::vector<TLastOHLCRecord*> FRecords; // sorted by scrip, no duplicates
    TLastOHLCRecord* FLast = nullptr; // the last lookup's answer
    std::string FMessage;
};
