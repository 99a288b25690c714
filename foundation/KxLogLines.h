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
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

class TLogLines {
public:
    // heading: the memo's first line, shown in the window but no event, so never echoed.
    explicit TLogLines(size_t maxLines, std::string owner = {}, std::string heading = {})
        : MaxLines(maxLines), Owner(std::move(owner))
    {
        if (!heading.empty())
            FLines.push_back(std::move(heading));
    }
    TLogLines(const TLogLines&) = delete;
    TLogLines& operator=(const TLogLines&) = delete;

    void AddLine(const std::string& line)
    {
        FLines.push_back(CutOutsideText(line, kMaxLineText));
        while (FLines.size() > MaxLines)
            FLines.pop_front();
        TFrameMemo::EchoLine(Owner, FLines.back());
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

// A message-flow line of one packet: the direction ("I" or "O"), the time, the connection
// (when there is one), then value, name, flag and size.
inline std::string PacketFlowLine(const std::string& direction, const std::string& connection, int32_t value,
                                  const std::string& name, char flag, int32_t size)
{
    const char flagText[2] = {flag, 0};
    return direction + " " + FormatDateTime("hh:nn:ss:zzz ", Now()) + " " +
           (connection.empty() ? std::string() : connection + " ") +
           Format("%d %s %s %d", value, name.c_str(), flagText, size);
}
