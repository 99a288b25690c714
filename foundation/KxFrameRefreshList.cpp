#include "foundation/KxFrameRefreshList.h"

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"

void TFrameRefreshMemo::AddNumber(int32_t n) { Add(Format("%4d", n), 8); }

void TFrameRefreshMemo::AddText(const std::string& text) { Add(text, 6); }

void TFrameRefreshMemo::Add(std::string line, int32_t firstLimit)
{
    if (LineLimit <= 0)
        LineLimit = firstLimit;
    if (!CheckBoxShow)
        return;
    if (CheckBoxTime)
        line = FormatDateTime("ss:zzz", Now()) + "  " + line;
    FLines.push_back(std::move(line));
    if (OnChange)
        OnChange(TMemoChange::Appended);
    if (FLines.size() > static_cast<size_t>(LineLimit)) {
        FLines.clear();
        if (OnChange)
            OnChange(TMemoChange::Cleared);
    }
}
