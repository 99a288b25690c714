#include "console/tools/KxMastersList.h"

#include <algorithm>

#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr double kNewerBy = 0.0416;

bool Digits(std::string_view text, int& value)
{
    if (text.empty() || text.size() > 4)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// "hh:nn[:ss]" with an optional AM or PM after a blank.
bool ParseTimeOfDay(std::string_view text, TDateTime& value)
{
    text = TrimView(text);
    int shift = 0;
    if (text.size() >= 2) {
        const std::string_view tail = text.substr(text.size() - 2);
        if (SameText(tail, "AM") || SameText(tail, "PM")) {
            shift = SameText(tail, "PM") ? 12 : 0;
            text = TrimView(text.substr(0, text.size() - 2));
            int h = 0;
            if (!Digits(text.substr(0, text.find(':')), h) || h < 1 || h > 12)
                return false;
            if (h == 12)
                shift -= 12;
        }
    }
    std::vector<std::string> parts;
    SplitToList(':', text, parts);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int h = 0, m = 0, s = 0;
    if (!Digits(parts[0], h) || !Digits(parts[1], m) || (parts.size() == 3 && !Digits(parts[2], s)))
        return false;
    return TryEncodeTime(h + shift, m, s, 0, value);
}

std::vector<std::string> SplitFields(std::string_view line)
{
    std::vector<std::string> fields;
    SplitToList(',', line, fields);
    return fields;
}

bool InPrefixList(std::string_view seg)
{
    std::vector<std::string> codes;
    SplitToList(',', kMasterPrefixList, codes);
    for (const std::string& c : codes)
        if (!c.empty() && c == seg)
            return true;
    return false;
}

// A list line or field as the server sent it, made fit for one log line.
std::string Shown(std::string_view text) { return LogSafeText(CutOutsideText(text)); }
} // namespace

bool ParseListDateTime(std::string_view text, TDateTime& value)
{
    text = TrimView(text);
    const size_t blank = text.find(' ');
    const std::string_view date = text.substr(0, blank);
    if (date.size() < 10 || blank == std::string_view::npos)
        return false;
    int year = 0, month = 0, day = 0;
    if (!Digits(date.substr(0, 4), year) || !Digits(date.substr(5, 2), month) || !Digits(date.substr(8, 2), day))
        return false;
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(year, month, day, d) || !ParseTimeOfDay(text.substr(blank + 1), t))
        return false;
    value = d + t;
    return true;
}

bool IsNewer(std::string_view dt, std::string_view prev, bool& ok)
{
    TDateTime now = 0, before = 0;
    ok = ParseListDateTime(dt, now);
    if (!ok)
        return false;
    if (Trim(prev) == "-" || !ParseListDateTime(prev, before))
        return true;
    return now - before > kNewerBy;
}

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < ' ' || c == '/' || c == '\\' || c == ':')
            return false;
    return true;
}

void FillMastersList(std::string_view text, const TMastersListRules& rules, std::vector<TMasterRow>& rows,
                     std::vector<std::string>& log)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;

        const std::vector<std::string> f = SplitFields(line);
        if (f.empty() || f[0].empty())
            continue;
        if (f.size() < 6) {
            log.push_back("Skipped short list line: " + Shown(TrimView(line)));
            continue;
        }
        if (!SameText(f[5], "MASTERS"))
            continue;
        if (!IsPlainFileName(f[0])) {
            log.push_back("Skipped list line with an unusable file name: " + Shown(f[0]));
            continue;
        }
        if (std::any_of(f[4].begin(), f[4].end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
            log.push_back("Skipped list line with a control character in its folder address: " + Shown(f[4]));
            continue;
        }
        // The name and the folder address say what is fetched: one too long is refused, never cut.
        if (f[0].size() > kMaxOutsideText || f[4].size() > kMaxOutsideText) {
            log.push_back("Skipped list line with a name or folder address longer than " +
                          std::to_string(kMaxOutsideText) + " characters: " + Shown(TrimView(line)));
            continue;
        }
        const std::string name = UpperCase(f[0]);
        const std::string ext = UpperCase(ExtractFileExt(name));
        const std::string prev = rules.RecordedDateTime ? rules.RecordedDateTime(name) : "-";
        const std::string dt = f[1] + " " + f[2];
        bool dated = false;
        const bool newer = IsNewer(dt, prev, dated);
        if (!dated) {
            log.push_back("Skipped undated list line: " + Shown(TrimView(line)));
            continue;
        }

        int32_t sel = 0;
        if (ext == ".ZIP" || ext == ".HTM") {
            sel = newer ? 1 : 0;
            const size_t dat = name.find(".DAT.ZIP");
            const bool ownData = dat != std::string::npos &&
                                 SameText(Trim(std::string_view(name).substr(0, dat)), rules.AppTitle);
            if (!ownData) {
                if (dat != std::string::npos)
                    sel = 0;
                if (name.size() < 5 || !InPrefixList(name.substr(2, 3)))
                    continue;
                if (rules.UseAllowedList) {
                    bool allowed = false;
                    for (const std::string& a : rules.Allowed)
                        allowed = allowed || SameText(a, f[0]);
                    if (!allowed)
                        continue;
                }
            }
        } else {
            const bool ads = ext == ".ADS";
            const std::string seg = name.substr(0, 3);
            if (!ads && seg != "PPD" && !InPrefixList(seg))
                continue;
            sel = prev == "-" ? 1 : 0;
        }
        TMasterRow row;
        row.Sel = sel;
        row.FileName = f[0];
        row.DateTime = dt;
        row.Size = StrToIntDef(f[3], 0);
        row.PrevDateTime = prev;
        row.Path = f[4];
        rows.push_back(std::move(row));
    }
}
