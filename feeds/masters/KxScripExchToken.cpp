#include "feeds/masters/KxScripExchToken.h"

#include <algorithm>
#include <cstring>

#include "feeds/masters/KxMasterFile.h"

void TScripExchTokens::Sort()
{
    std::stable_sort(FPairs.begin(), FPairs.end(),
                     [](const TPair& a, const TPair& b) { return a.Token < b.Token; });
}

int32_t TScripExchTokens::GetScripNo(int32_t token) const
{
    const auto it = std::lower_bound(FPairs.begin(), FPairs.end(), token,
                                     [](const TPair& p, int32_t t) { return p.Token < t; });
    return it != FPairs.end() && it->Token == token ? it->ScripNo : -1;
}

bool TScripExchTokens::LoadFromFile(const std::string& fileName)
{
    const TMasterRead read = ReadFixedRecords(fileName, sizeof(TScripV3Record), [this](const uint8_t* p) {
        TScripV3Record r;
        std::memcpy(&r, p, sizeof r);
        if (r.ExchToken > 0)
            Add(r.ScripNo, r.ExchToken);
    });
    LastError = read.Error;
    // What was read stays usable even when the read failed part-way.
    Sort();
    return read.Opened && !read.ReadFailed;
}
