#include "console/tools/KxPageCost.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "foundation/KxUtilsString.h"

namespace {

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return SameText(name, n); });
}

// Whether an element of that name holds the ones after it until its end tag: not a void
// element, nor one whose end tag pages commonly leave out.
bool Nests(std::string_view name)
{
    return !OneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                         "track", "wbr", "p", "li", "dt", "dd", "tr", "td", "th", "thead", "tbody", "tfoot", "option",
                         "optgroup", "colgroup", "caption", "html", "head", "body"});
}

// Where the end tag "</name" of a raw-text element starts at or after from; npos for none.
size_t RawTextEnd(std::string_view html, size_t from, std::string_view name)
{
    for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2))
        if (SameText(html.substr(at + 2, name.size()), name))
            return at;
    return std::string_view::npos;
}

// Past this depth of tables an element's cost is past any budget anyway.
constexpr int kMaxCountedTables = 40;
// Each this many elements around an element add its cost once more.
constexpr int64_t kDepthPerUnit = 1024;

} // namespace

int64_t HtmlLayoutCost(std::string_view html, int64_t budget)
{
    int64_t cost = 0;
    int64_t depth = 0;
    int tables = 0;
    for (size_t at = html.find('<'); at != std::string_view::npos && cost <= budget; at = html.find('<', at + 1)) {
        if (html.substr(at, 4) == "<!--") {
            at = html.find("-->", at + 4);
            if (at == std::string_view::npos)
                break;
            continue;
        }
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const size_t start = at + 1 + (closing ? 1 : 0);
        if (start >= html.size() || !IsLetter(html[start]))
            continue;
        size_t end = start;
        while (end < html.size() && IsNameChar(html[end]))
            ++end;
        const std::string_view name = html.substr(start, end - start);
        const size_t close = html.find('>', end);
        if (close == std::string_view::npos)
            break;
        at = close;
        if (closing) {
            if (SameText(name, "table") && tables > 0)
                --tables;
            if (Nests(name) && depth > 0)
                --depth;
            continue;
        }
        cost += (int64_t{1} << std::min(tables, kMaxCountedTables)) * (1 + depth / kDepthPerUnit);
        if (html[close - 1] == '/')
            continue;
        if (OneOf(name, {"script", "style"})) {
            // Past its text and its end tag.
            const size_t text = RawTextEnd(html, close + 1, name);
            at = text == std::string_view::npos ? text : html.find('>', text);
            if (at == std::string_view::npos)
                break;
            continue;
        }
        if (SameText(name, "table"))
            ++tables;
        if (Nests(name))
            ++depth;
    }
    return cost;
}
