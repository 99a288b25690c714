#include "store/KxScripList.h"

#include <algorithm>

#include "foundation/KxUtilsFormat.h"

bool TScripCollection::Add(int32_t scrip)
{
    if (Count() >= FLimit) {
        if (OnLog)
            OnLog(Format("Scrip list full at %d scrips: scrip %d refused", FLimit, scrip));
        return false;
    }
    FItems.push_back(scrip);
    if (FItems.size() == kIndexFrom)
        FIndex.insert(FItems.begin(), FItems.end());
    else if (FItems.size() > kIndexFrom)
        FIndex.insert(scrip);
    return true;
}

bool TScripCollection::Contains(int32_t scrip) const
{
    if (FItems.size() >= kIndexFrom)
        return FIndex.count(scrip) != 0;
    return std::find(FItems.begin(), FItems.end(), scrip) != FItems.end();
}

bool TScripCollection::AddUnique(int32_t scrip)
{
    return !Contains(scrip) && Add(scrip);
}

void TScripCollection::Clear()
{
    std::vector<int32_t>().swap(FItems);
    std::unordered_set<int32_t>().swap(FIndex);
}
