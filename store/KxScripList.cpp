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
    if (FItems.size() - FSorted.size() >= kTail) {
        const auto middle = static_cast<std::ptrdiff_t>(FSorted.size());
        FSorted.insert(FSorted.end(), FItems.begin() + middle, FItems.end());
        std::sort(FSorted.begin() + middle, FSorted.end());
        std::inplace_merge(FSorted.begin(), FSorted.begin() + middle, FSorted.end());
    }
    return true;
}

bool TScripCollection::Contains(int32_t scrip) const
{
    const auto tail = FItems.begin() + static_cast<std::ptrdiff_t>(FSorted.size());
    return std::find(tail, FItems.end(), scrip) != FItems.end() ||
           std::binary_search(FSorted.begin(), FSorted.end(), scrip);
}

bool TScripCollection::AddUnique(int32_t scrip)
{
    return !Contains(scrip) && Add(scrip);
}

void TScripCollection::Clear()
{
    std::vector<int32_t>().swap(FItems);
    std::vector<int32_t>().swap(FSorted);
}
