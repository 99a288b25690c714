#include "foundation/KxFrameMemo.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "foundation/KxLogLine.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"
#include "platform/Clock.h"

namespace {

bool gEcho = false;

// The lines echoed within the last minute, by owner and text, with the repeats not written.
struct TEchoFold {
    int64_t FirstMs = 0;
    int32_t Repeats = 0;
};
constexpr size_t kMaxFolds = 4096;

struct TEchoFolds {
    std::unordered_map<std::string, TEchoFold> ByKey;
    std::deque<std::string> InOrder; // oldest first
};

TEchoFolds& Folds()
{
    static TEchoFolds folds;
    return folds;
}

// The text of a line after its time: "hh:nn:ss:zzz | text", "hh:nn:ss:zzz text" and
// "nn:ss:zzz  text" fold by their text.
std::string_view AfterTime(std::string_view line)
{
    size_t at = 0;
    while (at < line.size() && ((line[at] >= '0' && line[at] <= '9') || line[at] == ':'))
        ++at;
    if (at == 0 || line.substr(0, at).find(':') == std::string_view::npos)
        return line;
    while (at < line.size() && (line[at] == ' ' || line[at] == '|'))
        ++at;
    return line.substr(at);
}

std::string Prefix(const std::string& owner) { return owner.empty() ? std::string() : "[" + owner + "] "; }

} // namespace

void TFrameMemo::SetEcho(bool on) { gEcho = on; }
bool TFrameMemo::Echo() { return gEcho; }

void TFrameMemo::FlushEcho(bool final)
{
    TEchoFolds& f = Folds();
    const int64_t now = CurrentClock().SteadyMs();
    while (!f.InOrder.empty()) {
        const auto it = f.ByKey.find(f.InOrder.front());
        const int64_t age = now - it->second.FirstMs;
        if (!final && f.ByKey.size() <= kMaxFolds && age >= 0 && age < kEchoFoldMs)
            break;
        if (it->second.Repeats > 0) {
            // The key is the owner, a zero byte and the text.
            const size_t zero = it->first.find('\0');
            WriteLogLine(Prefix(it->first.substr(0, zero)) + it->first.substr(zero + 1) +
                         Format(" (%d more times within a minute)", it->second.Repeats));
        }
        f.ByKey.erase(it);
        f.InOrder.pop_front();
    }
}

void TFrameMemo::EchoLine(const std::string& owner, const std::string& line, size_t detailSize)
{
    if (!gEcho)
        return;
    FlushEcho();
    // A blank line (after its time) separates lines in a window; it says nothing in a log.
    const std::string_view text = AfterTime(line);
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return;
    TEchoFolds& f = Folds();
    std::string key = owner;
    key.push_back('\0');
    key.append(text.substr(0, text.size() - std::min(detailSize, text.size())));
    const auto [it, added] = f.ByKey.try_emplace(key, TEchoFold{CurrentClock().SteadyMs(), 0});
    if (!added) {
        ++it->second.Repeats;
        return;
    }
    f.InOrder.push_back(std::move(key));
    WriteLogLine(Prefix(owner) + line);
}

void TFrameMemo::Append(const std::string& line, size_t detailSize)
{
    if (!Keep && FLines.size() > kMaxLines) {
        FLines.clear();
        if (OnChange)
            OnChange(TMemoChange::Cleared);
    }
    std::string shown = CutOutsideText(line, kMaxLineText);
    if (shown.size() != line.size())
        detailSize = 0;
    FLines.push_back(std::move(shown));
    EchoLine(Owner, FLines.back(), detailSize);
    if (OnChange)
        OnChange(TMemoChange::Appended);
}

void TFrameMemo::AddLine(const std::string& text) { Append(text, 0); }

void TFrameMemo::AddTimedLine(const std::string& text) { AddTimedLine(text, std::string()); }

void TFrameMemo::AddTimedLine(const std::string& text, const std::string& detail)
{
    Append(FormatDateTime("hh:nn:ss:zzz", Now()) + " | " + text + detail, detail.size());
}

void TFrameMemo::Clear1Click()
{
    FLines.clear();
    if (OnChange)
        OnChange(TMemoChange::Cleared);
}

bool TFrameMemo::SaveToFile(const std::string& fileName, std::string& error) const
{
    std::string text;
    for (const std::string& line : FLines)
        text.append(line).append("\r\n");
    return WriteWholeFile(fileName, text, error);
}
