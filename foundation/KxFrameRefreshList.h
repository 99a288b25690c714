// TFrameRefreshMemo: a short memo of numbers or lines that empties itself after a handful,
// as a model of lines; the window in ui/ shows it and follows OnChange.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/KxFrameMemo.h"

class TFrameRefreshMemo {
public:
    TFrameRefreshMemo() : FLines{"Data Size"} {}
    TFrameRefreshMemo(const TFrameRefreshMemo&) = delete;
    TFrameRefreshMemo& operator=(const TFrameRefreshMemo&) = delete;

    // Format("%4d", n); the first use with no limit set fixes the limit at 8.
    void AddNumber(int32_t n);
    // The text itself; the first use with no limit set fixes the limit at 6.
    void AddText(const std::string& text);

    const std::vector<std::string>& Lines() const { return FLines; }

    // The check boxes "Show" and "Time".
    bool CheckBoxShow = true;
    bool CheckBoxTime = true;
    // More lines than this empty the memo; 0 or less: not fixed yet.
    int32_t LineLimit = 0;
    std::function<void(TMemoChange)> OnChange;

private:
    void Add(std::string line, int32_t firstLimit);

    std::vector<std::string> FLines;
};
