#include "feeds/masters/KxSegmentMasters.h"

#include "feeds/masters/KxMasterFile.h"
#include "feeds/masters/KxScripExchToken.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

TSegmentMasters::TSegmentMasters(const TSegmentMastersPolicy& policy)
    : FPolicy(policy), FMasters(static_cast<size_t>(policy.ObjectCount))
{
    FSeries.SpreadOnly = true;
}

void TSegmentMasters::Load(const std::string& mastersFolder)
{
    for (int i = 0; i < FPolicy.FileCount; ++i) {
        const auto& f = FPolicy.Files[static_cast<size_t>(i)];
        TScripV3MS& master = FMasters[static_cast<size_t>(f.Object)];
        master.LoadFromFile(VolumePath(MasterFileName(mastersFolder, f.Segment)));
        Reports.insert(Reports.end(), master.Refusals.begin(), master.Refusals.end());
        if (!master.LastError.empty())
            Reports.push_back(master.LastError);
    }
    if (FPolicy.SeriesSegment) {
        FSeries.LoadFromFile(VolumePath(MasterFileName(mastersFolder, FPolicy.SeriesSegment)));
        if (!FSeries.LastError.empty())
            Reports.push_back(FSeries.LastError);
    }
    if (FPolicy.CNFFile) {
        FCNF.LoadFromFile(VolumePath(mastersFolder + FPolicy.CNFFile));
        if (!FCNF.LastError.empty())
            Reports.push_back(FCNF.LastError);
        FCNF.Sort();
    }
}

int32_t TSegmentMasters::GetQtyFactor(int32_t scripNo) const
{
    for (const TScripV3MS& m : FMasters)
        if (const TScripV3Entry* e = m.FindByScripNo(scripNo))
            return e->QtyFactor;
    return 1;
}

bool TSegmentMasters::SeriesOf(int32_t scripNo, std::string_view& series) const
{
    const TScripV3Entry* e = FMasters.front().FindByScripNo(scripNo);
    if (!e)
        return false;
    series = TrimView(e->Series);
    return true;
}

int32_t TSegmentMasters::SpreadScripNo(const TScripExchTokens& tokens, int32_t token1, int32_t token2) const
{
    const int32_t leg1 = tokens.GetScripNo(token1);
    const int32_t leg2 = tokens.GetScripNo(token2);
    if (leg1 <= 0 || leg2 <= 0)
        return 0;
    const TScripV3Entry* first = FMasters.front().FindByToken(token1);
    if (!first)
        return 0;
    std::string_view series;
    TCNFRecord group;
    if (FCNF.GetRecord(first->GroupKey, group)) {
        if (leg1 == group.Current && leg2 == group.Next)
            series = "FUTCN";
        else if (leg1 == group.Current && leg2 == group.Far)
            series = "FUTCF";
        else if (leg1 == group.Next && leg2 == group.Far)
            series = "FUTNF";
    }
    int32_t scripNo = 0, qtyFactor = 1, groupKey = 0;
    FSeries.Lookup(first->Symbol, series, scripNo, qtyFactor, groupKey);
    return scripNo;
}
