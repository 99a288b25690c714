#include "foundation/KxFrameAppInfo.h"

#include "foundation/KxUtilsDate.h"

std::string TFrameAppInfo::FormatDateTimeLabel(TDateTime t)
{
    return FormatDateTime("dd mmm, yyyy - hh:nn:ss ampm", t) + " [" + FormatDateTime("dddd", t) + "]";
}

void TFrameAppInfo::SetValues(const std::string& appPath, const std::string& deployerVersion,
                              const std::string& exeVersion, TDateTime time)
{
    LabelAppPath = appPath;
    LabelDeployerVersionNo = deployerVersion;
    LabelExeVersionNo = exeVersion;
    LabelDateTime = FormatDateTimeLabel(time);
    if (OnChange)
        OnChange();
}
