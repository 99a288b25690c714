#include "foundation/KxIniFile.h"

#include <cerrno>
#include <cstring>

#include <algorithm>

#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"

namespace {

// Blanks and control characters, as Trim takes them.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

size_t FirstNonBlank(std::string_view t)
{
    const auto it = std::find_if_not(t.begin(), t.end(), IsBlank);
    return it == t.end() ? std::string_view::npos : static_cast<size_t>(it - t.begin());
}

// Text holds no control character but tabs; anything else in a line is binary junk. Carriage
// returns at its end are the line's end (a write keeps none of them), not junk.
bool IsText(std::string_view line)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return std::none_of(line.begin(), line.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < ' ' && c != '\t') || u == 0x7F;
    });
}

// A blank line or a comment: text, and nothing or ';' first.
bool IsBlankOrComment(std::string_view line)
{
    const size_t first = FirstNonBlank(line);
    return IsText(line) && (first == std::string_view::npos || line[first] == ';');
}

std::string OneLine(std::string_view text)
{
    std::string s(text);
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName))
{
    Load();
}

TIniFile::TLine TIniFile::MakeLine(std::string text, bool inSection)
{
    TLine l{std::move(text)};
    const std::string_view t = l.Text;
    const size_t eq = t.find('=');
    const size_t first = FirstNonBlank(t);
    if (!inSection || eq == std::string_view::npos || first == eq || t[first] == ';')
        return l;
    // The key and value, trimmed, as places in the line.
    const auto trimmed = [&](size_t from, size_t to, uint32_t& at, uint32_t& length) {
        while (from < to && IsBlank(t[from]))
            ++from;
        while (to > from && IsBlank(t[to - 1]))
            --to;
        at = static_cast<uint32_t>(from);
        length = static_cast<uint32_t>(to - from);
    };
    trimmed(0, eq, l.KeyAt, l.KeyLength);
    trimmed(eq + 1, t.size(), l.ValueAt, l.ValueLength);
    return l;
}

void TIniFile::Load()
{
    std::string data, error;
    if (!ReadWholeFile(FFileName, data, error)) {
        if (errno != ENOENT)
            FReadError = ReasonOf(error, FFileName);
        return;
    }
    std::string_view rest = data;
    FByteOrderMark = rest.substr(0, 3) == "\xEF\xBB\xBF";
    if (FByteOrderMark)
        rest.remove_prefix(3);
    TSection* current = nullptr;
    while (!rest.empty()) {
        const uint64_t at = data.size() - rest.size();
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const bool text = IsText(line);
        const size_t first = FirstNonBlank(line);
        if (text && first != std::string_view::npos && line[first] == '[') {
            const size_t close = line.find(']', first);
            if (close != std::string_view::npos) {
                FSections.push_back({Trim(line.substr(first + 1, close - first - 1)), std::string(line), at, {}, {}});
                current = &FSections.back();
                continue;
            }
        }
        (current ? current->Lines : FPreamble).push_back(MakeLine(std::string(line), current != nullptr && text));
        (current ? current->Lines : FPreamble).back().FileAt = at;
    }
    IndexSections();
    FText = std::move(data);
}

size_t TIniFile::TNoCaseHash::operator()(std::string_view text) const noexcept
{
    // FNV-1a over the upper-case bytes.
    uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

bool TIniFile::TNoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    return SameText(a, b);
}

void TIniFile::TSection::IndexKeys()
{
    Keys.clear();
    Keys.reserve(Lines.size());
    for (uint32_t i = 0; i < Lines.size(); ++i)
        if (Lines[i].IsSetting())
            Keys.try_emplace(std::string(Lines[i].Key()), i);
}

void TIniFile::IndexSections()
{
    FSectionIndex.clear();
    for (uint32_t i = 0; i < FSections.size(); ++i) {
        FSectionIndex.try_emplace(FSections[i].Name, i);
        FSections[i].IndexKeys();
    }
}

void TIniFile::Save()
{
    // The mark goes back too: without it a second one at the start of the text would be
    // taken for it at the next reading, and the first line change its meaning.
    std::string data = FByteOrderMark ? "\xEF\xBB\xBF" : "";
    const auto put = [&data](const std::string& text, uint64_t& at) {
        at = data.size();
        data.append(text).push_back('\n');
    };
    for (TLine& l : FPreamble)
        put(l.Text, l.FileAt);
    for (TSection& s : FSections) {
        put(s.Header, s.FileAt);
        for (TLine& l : s.Lines)
            put(l.Text, l.FileAt);
    }
    std::string error = FFileName + ": " + FReadError;
    if (!FReadError.empty() || !ReplaceFile(FFileName, data.data(), data.size(), SyncOnSave, error))
        throw EIniFileError("Cannot free " + error);
    FText = std::move(data);
}

TIniFile::TSection* TIniFile::FindSection(std::string_view section)
{
    const auto it = FSectionIndex.find(section);
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const
{
    return const_cast<TIniFile*>(this)->FindSection(section);
}

const TIniFile::TLine* TIniFile::FindKey(const TSection& s, std::string_view key)
{
    const auto it = s.Keys.find(key);
    return it == s.Keys.end() ? nullptr : &s.Lines[it->second];
}

TIniFile::TLineReport TIniFile::LineReport() const
{
    TLineReport report;
    uint32_t number = 0;
    const auto take = [&](const TLine& l) {
        ++number;
        if (l.IsSetting())
            ++report.Read;
        else if (!IsBlankOrComment(l.Text))
            report.Unread.emplace_back(number, l.Text);
    };
    for (const TLine& l : FPreamble)
        take(l);
    for (const TSection& s : FSections) {
        ++number;
        ++report.Read;
        for (const TLine& l : s.Lines)
            take(l);
    }
    return report;
}

bool TIniFile::TakeValueWrittenInPlace(std::string_view section, std::string_view key, std::string_view value)
{
    TSection* s = FindSection(section);
    TLine* l = s ? const_cast<TLine*>(FindKey(*s, key)) : nullptr;
    const uint64_t at = l ? l->FileAt + l->ValueAt : 0;
    if (!l || l->ValueLength != value.size() || at + value.size() > FText.size())
        return false;
    l->Text.replace(l->ValueAt, l->ValueLength, value);
    FText.replace(at, value.size(), value);
    return true;
}

bool TIniFile::ValuePlace(std::string_view section, std::string_view key, uint64_t& offset,
                          uint32_t& length) const
{
    const TSection* s = FindSection(section);
    const TLine* l = s ? FindKey(*s, key) : nullptr;
    if (!l)
        return false;
    offset = l->FileAt + l->ValueAt;
    length = l->ValueLength;
    return true;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const TSection* s = FindSection(section);
    const TLine* l = s ? FindKey(*s, key) : nullptr;
    return std::string(l ? l->Value() : def);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    return StrToIntDef(ReadString(section, key, ""), def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::Put(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string k = Trim(OneLine(key));
    const std::string v = Trim(OneLine(value));
    if (k.empty())
        return false;
    TSection* s = FindSection(section);
    if (!s) {
        const std::string name = Trim(OneLine(section));
        // A blank line between sections, as the files are usually laid out.
        std::vector<TLine>& above = FSections.empty() ? FPreamble : FSections.back().Lines;
        if (!above.empty() && !Trim(above.back().Text).empty())
            above.push_back({});
        FSections.push_back({name, "[" + name + "]", 0, {}, {}});
        FSectionIndex.try_emplace(name, static_cast<uint32_t>(FSections.size() - 1));
        s = &FSections.back();
    }
    if (TLine* l = const_cast<TLine*>(FindKey(*s, k))) {
        if (l->Value() == v)
            return false;
        *l = MakeLine(std::string(l->Key()) + "=" + v, true);
    } else {
        // After the section's last setting, so trailing blank lines and comments stay below.
        auto at = std::find_if(s->Lines.rbegin(), s->Lines.rend(), [](const TLine& x) { return x.IsSetting(); });
        const auto inserted = s->Lines.insert(at.base(), MakeLine(k + "=" + v, true));
        s->Keys.try_emplace(k, static_cast<uint32_t>(inserted - s->Lines.begin()));
    }
    return true;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (Put(section, key, value))
        Save();
}

void TIniFile::WriteStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values)
{
    bool changed = false;
    for (const auto& [key, value] : values)
        changed = Put(section, key, value) || changed;
    if (changed)
        Save();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    const TSection* s = FindSection(section);
    return s && FindKey(*s, key);
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const TSection& s : FSections)
        if (FindSection(s.Name) == &s)
            names.push_back(s.Name);
    return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    for (auto& [key, value] : ReadSectionValues(section))
        keys.push_back(key);
    return keys;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (const TSection* s = FindSection(section))
        for (const TLine& l : s->Lines)
            if (l.IsSetting() && FindKey(*s, l.Key()) == &l)
                pairs.emplace_back(l.Key(), l.Value());
    return pairs;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    TSection* s = FindSection(section);
    if (!s)
        return;
    const size_t before = s->Lines.size();
    std::erase_if(s->Lines, [&](const TLine& l) { return l.IsSetting() && SameText(l.Key(), key); });
    if (s->Lines.size() == before)
        return;
    s->IndexKeys();
    Save();
}

void TIniFile::EraseSection(std::string_view section)
{
    const size_t before = FSections.size();
    std::erase_if(FSections, [&](const TSection& s) { return SameText(s.Name, section); });
    if (FSections.size() == before)
        return;
    IndexSections();
    Save();
}
