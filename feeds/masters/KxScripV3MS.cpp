#include "feeds/masters/KxScripV3MS.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "feeds/masters/KxMasterFile.h"
#include "foundation/KxErrorLogSlot.h"

TScripV3Entry ScripV3Entry(const TScripV3Record& r)
{
    TScripV3Entry e;
    e.ScripNo = r.ScripNo;
    e.Text4 = r.Text4.Value();
    e.Symbol = r.Symbol.Value();
    e.Series = r.Series.Value();
    e.Text31 = r.Text31.Value();
    e.Text57 = r.Text57.Value();
    e.IndexClass = r.IndexClass;
    e.Amount = r.Amount / 100.0;
    e.Text67 = r.Text67.Value();
    e.GroupKey = r.GroupKey == 0 ? r.ScripNo : r.GroupKey;
    e.Value76 = r.Value76;
    e.Value80 = r.Value80;
    e.ExchToken = r.ExchToken;
    e.QtyFactor = r.QtyFactor < 1 ? 1 : r.QtyFactor;
    return e;
}

void TScripV3MS::Append(const TScripV3Record& r)
{
    const auto index = static_cast<uint32_t>(FEntries.size());
    FEntries.push_back(ScripV3Entry(r));
    FByScripNo.emplace(r.ScripNo, index);
    FByToken.emplace(r.ExchToken, index);
}

void TScripV3MS::LoadFromFile(const std::string& fileName)
{
    int32_t row = 0, refused = 0;
    Refusals.clear();
    // The error log's entry names the file before its folder, so its 100 characters keep the value.
    const auto Refuse = [&](const std::string& reason) {
        Refusals.push_back(fileName + ": " + reason);
        FileErrorToErrorLog("Masters", "", fileName, reason);
    };
    const TMasterRead read = ReadFixedRecords(fileName, sizeof(TScripV3Record), [&](const uint8_t* p) {
        TScripV3Record r;
        std::memcpy(&r, p, sizeof r);
        ++row;
        if (r.QtyFactor <= kMaxQtyFactor) {
            Append(r);
        } else if (++refused <= kMaxRefusalLines) {
            Refuse("record " + std::to_string(row) + " (scrip " + std::to_string(r.ScripNo) +
                   ") refused: quantity factor " + std::to_string(r.QtyFactor) + " is above " +
                   std::to_string(kMaxQtyFactor));
        }
    });
    if (refused > kMaxRefusalLines)
        Refuse(std::to_string(refused - kMaxRefusalLines) + " more records refused for a quantity factor above " +
               std::to_string(kMaxQtyFactor));
    LastError = read.Error;
    if (!read.Opened || read.ReadFailed)
        throw std::runtime_error(read.Error);
}

void TScripV3MS::Clear()
{
    FEntries.clear();
    FByScripNo.clear();
    FByToken.clear();
}

const TScripV3Entry* TScripV3MS::FindByScripNo(int32_t scripNo) const
{
    const auto it = FByScripNo.find(scripNo);
    return it == FByScripNo.end() ? nullptr : &FEntries[it->second];
}

const TScripV3Entry* TScripV3MS::FindByToken(int32_t token) const
{
    const auto it = FByToken.find(token);
    return it == FByToken.end() ? nullptr : &FEntries[it->second];
}
