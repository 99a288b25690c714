// TSymbol2ScripNo: the symbol list of the older MCX path. Its form creates, clears and frees
// it; nothing in the system fills it.
#pragma once

#include <cstdint>
#include <vector>

#include "feeds/masters/KxSeriesSymbol2ScripNo.h"

class TSymbol2ScripNo {
public:
    void Clear() { FRecords.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FRecords.size()); }

private:
    std::vector<TSymbolKeyRecord> FRecords;
};
