#include "foundation/KxUtilsString.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = ToUpper(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

} // namespace

std::string_view TrimView(std::string_view text)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string UpperCase(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), ToUpper);
    return s;
}

std::string LowerCase(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), ToLower);
    return s;
}

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StartsWithText(a, b);
}

bool TryStrToInt(std::string_view text, int32_t& value)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return false;
    // Hexadecimal reads 32 bits as they stand ($FFFFFFFF is -1); decimal must fit int32.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull
                                     : static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + negative;
    uint64_t n = 0;
    for (; i < text.size(); ++i) {
        const int d = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0)
            return false;
        n = n * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (n > limit)
            return false;
    }
    const int64_t signedValue = base == 16 ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(n)))
                                           : static_cast<int64_t>(n);
    value = static_cast<int32_t>(negative ? -signedValue : signedValue);
    return true;
}

int32_t StrToIntDef(std::string_view text, int32_t def)
{
    int32_t v;
    return TryStrToInt(text, v) ? v : def;
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ToUpper(text[i]) != ToUpper(prefix[i]))
            return false;
    return true;
}

bool StartsWithAnyOf(std::string_view text, const std::vector<std::string>& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return StartsWithTopic(text, p); });
}

void SplitToList(char delimiter, std::string_view text, std::vector<std::string>& list)
{
    size_t from = 0;
    for (size_t at = text.find(delimiter); at != std::string_view::npos; at = text.find(delimiter, from)) {
        list.push_back(Trim(text.substr(from, at - from)));
        from = at + 1;
    }
    list.push_back(Trim(text.substr(from)));
}

std::string LogSafeText(std::string_view text)
{
    std::string safe(text);
    for (char& c : safe) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
        else if (c == ',')
            c = ';';
        else if (c == '"')
            c = '\'';
    }
    return safe;
}

namespace {
// A byte that continues a UTF-8 sequence rather than starting a character.
bool ContinuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
} // namespace

std::string CutOutsideText(std::string_view text, size_t maxChars)
{
    size_t end = 0;
    size_t kept = 0;
    while (end < text.size() && kept < maxChars) {
        ++end;
        while (end < text.size() && ContinuesCharacter(text[end]))
            ++end;
        ++kept;
    }
    if (end == text.size())
        return std::string(text);
    size_t more = 0;
    for (size_t i = end; i < text.size(); ++i)
        more += ContinuesCharacter(text[i]) ? 0 : 1;
    std::string cut(text.substr(0, end));
    cut += "... (" + std::to_string(more) + " more characters)";
    return cut;
}

std::string CharArrayToString(const char* chars, size_t width)
{
    const void* zero = std::memchr(chars, 0, width);
    return std::string(chars, zero ? static_cast<const char*>(zero) - chars : width);
}
