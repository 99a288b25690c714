// TLogLines: a small log memo that keeps only its newest lines; when a new line makes it
// longer than its limit, the oldest goes. The connection forms' flow and status memos use
// it; the window in ui/ shows the lines and follows OnChange. Without windows each line also
// goes to stderr, as the memos' lines do.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "foundation/KxFrameMemo.h"

class TLogLines {
public:
    explicit TLogLines(size_t maxLines, std::string owner = {}) : MaxLines(maxLines), Owner(std::move(owner)) {}
    TLogLines(const TLogLines&) = delete;
    TLogLines& operator=(const TLogLines&) = delete;

    void AddLine(const std::string& line)
    {
        FLines.push_back(line);
        while (FLines.size() > MaxLines)
            FLines.pop_front();
        TFrameMemo::EchoLine(Owner, line);
        if (OnChange)
            OnChange();
    }
    void Clear()
    {
        FLines.clear();
        if (OnChange)
            OnChange();
    }
    const std::deque<std::string>& Lines() const { return FLines; }

    size_t MaxLines;
    // Names the stderr echo.
    std::string Owner;
    std::function<void()> OnChange;

private:
    std::deque<std::string> FLines;
};
