#include "foundation/KxFrameMemo.h"

#include <cstdio>

#include "foundation/KxUtilsDate.h"

namespace {

bool gEcho = false;

} // namespace

void TFrameMemo::SetEcho(bool on) { gEcho = on; }
bool TFrameMemo::Echo() { return gEcho; }

void TFrameMemo::AddLine(const std::string& text)
{
    if (!Keep && FLines.size() > kMaxLines) {
        FLines.clear();
        if (OnChange)
            OnChange(TMemoChange::Cleared);
    }
    FLines.push_back(text);
    if (gEcho) {
        // One write per line keeps lines whole when several processes share the journal.
        std::string line = Owner.empty() ? text + "\n" : "[" + Owner + "] " + text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    if (OnChange)
        OnChange(TMemoChange::Appended);
}

void TFrameMemo::AddTimedLine(const std::string& text)
{
    AddLine(FormatDateTime("hh:nn:ss:zzz", Now()) + " | " + text);
}

void TFrameMemo::Clear1Click()
{
    FLines.clear();
    if (OnChange)
        OnChange(TMemoChange::Cleared);
}

bool TFrameMemo::SaveToFile(const std::string& fileName) const
{
    std::FILE* f = std::fopen(fileName.c_str(), "wbe");
    if (!f)
        return false;
    bool ok = true;
    for (const std::string& line : FLines) {
        ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size() &&
             std::fwrite("\r\n", 1, 2, f) == 2;
    }
    return std::fclose(f) == 0 && ok;
}
