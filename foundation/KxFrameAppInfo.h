// TFrameAppInfo: the information strip at the top of the main window, as a model of its
// four values; the window in ui/ shows them under their captions and follows OnChange.
#pragma once

#include <functional>
#include <string>

#include "platform/Clock.h"

class TFrameAppInfo {
public:
    static constexpr const char* kCaptions[4] = {"Path: ", "Deployer Version No: ",
                                                 "Exe Version No: ", "Date & Time: "};

    // "dd mmm, yyyy - hh:nn:ss ampm [weekday]".
    static std::string FormatDateTimeLabel(TDateTime t);

    // Sets the four values at once.
    void SetValues(const std::string& appPath, const std::string& deployerVersion,
                   const std::string& exeVersion, TDateTime time);

    std::string LabelAppPath;
    std::string LabelDeployerVersionNo;
    std::string LabelExeVersionNo;
    std::string LabelDateTime;
    std::function<void()> OnChange;
};
