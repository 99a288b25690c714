#include "console/tools/KxPageCost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

// Whether Qt starts a new paragraph at the start tag of that name. An end tag does not
// always (the text after a nested division's end joins its last paragraph), so only
// start tags end one here.
bool StartsParagraph(std::string_view name)
{
    return OneOf(name, {"p", "div", "li", "dt", "dd", "tr", "td", "th", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
                        "blockquote", "center", "ul", "ol", "dl", "hr", "table"});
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

// What a character is to the line breaking.
enum class TChar {
    Other,
    Space,        // a place to break a line
    LineEnd,      // a line break within the paragraph
    ParagraphEnd, // Qt starts a new paragraph (a block of its document)
};

// The character at `at`, UTF-8, and its length: a lead byte with the continuation bytes
// after it, at most four; any other byte is a character of its own. A line feed or a
// carriage return ends a paragraph, as in a text page; so do U+2029 and the frame marks
// U+FDD0 and U+FDD1, and U+2028 ends a line.
TChar ReadChar(std::string_view text, size_t at, size_t& length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    length = 1;
    if (lead < 0x80)
        return lead == '\n' || lead == '\r' ? TChar::ParagraphEnd : lead == ' ' || lead == '\t' ? TChar::Space
                                                                                               : TChar::Other;
    if (lead < 0xC0)
        return TChar::Other;
    while (length < 4 && at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
        ++length;
    const std::string_view c = text.substr(at, length);
    if (c == "\xE2\x80\xA8")
        return TChar::LineEnd;
    if (c == "\xE2\x80\xA9" || c == "\xEF\xB7\x90" || c == "\xEF\xB7\x91")
        return TChar::ParagraphEnd;
    return TChar::Other;
}

// The same for the character a numeric character reference ("&#8233;", "&#x2029")
// at `at` stands for; false when there is none there.
bool ReadReference(std::string_view html, size_t at, size_t& length, TChar& kind)
{
    if (html.substr(at, 2) != "&#")
        return false;
    size_t end = at + 2;
    const bool hex = end < html.size() && (html[end] == 'x' || html[end] == 'X');
    end += hex ? 1 : 0;
    const size_t digits = end;
    int64_t value = 0; // past any character from 0x110000 on
    for (; end < html.size() && std::isxdigit(static_cast<unsigned char>(html[end])); ++end) {
        const char d = html[end];
        if (!hex && !std::isdigit(static_cast<unsigned char>(d)))
            break;
        const int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (d | 0x20) - 'a' + 10;
        value = std::min<int64_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (end == digits)
        return false;
    if (end < html.size() && html[end] == ';')
        ++end;
    length = end - at;
    kind = value == 0x2028 || value == '\n' || value == '\r'     ? TChar::LineEnd
           : value == 0x2029 || value == 0xFDD0 || value == 0xFDD1 ? TChar::ParagraphEnd
           : value == ' ' || value == '\t'                       ? TChar::Space
                                                                 : TChar::Other;
    return true;
}

// Units of text: a character, a line, and what a word and a paragraph add with each
// character (the square of their lengths, at these rates).
constexpr double kCharCost = 1.0 / 64;
constexpr double kLineCost = 1;
constexpr double kWordGrowth = 1.0 / (1 << 17);
constexpr double kParagraphGrowth = 1.0 / (1 << 23);

// The layout cost of text as it is read, each character at a factor.
class TTextCost {
public:
    void Add(TChar kind, double factor)
    {
        switch (kind) {
        case TChar::ParagraphEnd:
            FParagraph = 0;
            [[fallthrough]];
        case TChar::LineEnd:
            FWord = 0;
            FCost += kLineCost * factor;
            return;
        case TChar::Space:
            FWord = 0;
            break;
        case TChar::Other:
            FCost += (2 * FWord + 1) * kWordGrowth * factor;
            ++FWord;
            break;
        }
        FCost += (kCharCost + (2 * FParagraph + 1) * kParagraphGrowth) * factor;
        ++FParagraph;
    }
    // Markup ended the word, or the paragraph.
    void EndWord() { FWord = 0; }
    void EndParagraph()
    {
        FWord = 0;
        FParagraph = 0;
    }
    double Cost() const { return FCost; }

private:
    double FCost = 0;
    double FWord = 0;
    double FParagraph = 0;
};

// Whole units, bounded so that any count converts.
int64_t Units(double cost) { return cost < 4e18 ? static_cast<int64_t>(cost) : int64_t{4'000'000'000'000'000'000}; }

// The text with a line break put into every line longer than kMaxTextLine characters;
// firstBreak is where the first one went (npos for none).
std::string BreakLongLines(std::string_view text, size_t& firstBreak)
{
    firstBreak = std::string::npos;
    std::string out;
    out.reserve(text.size() + text.size() / kMaxTextLine + 1);
    size_t from = 0;                            // what is not yet copied
    size_t lineChars = 0;                       // characters of the current line
    size_t wordChars = 0;                       // of them, those after its last space
    size_t spaceEnd = std::string_view::npos;   // where that space ends
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        const TChar kind = ReadChar(text, at, length);
        if (kind == TChar::LineEnd || kind == TChar::ParagraphEnd) {
            lineChars = wordChars = 0;
            spaceEnd = std::string_view::npos;
            continue;
        }
        if (lineChars == kMaxTextLine) {
            const size_t cut = spaceEnd != std::string_view::npos ? spaceEnd : at;
            out.append(text.substr(from, cut - from));
            if (firstBreak == std::string::npos)
                firstBreak = out.size();
            out += '\n';
            from = cut;
            lineChars = wordChars = cut == at ? 0 : wordChars;
            spaceEnd = std::string_view::npos;
        }
        ++lineChars;
        if (kind == TChar::Space) {
            spaceEnd = at + length;
            wordChars = 0;
        } else {
            ++wordChars;
        }
    }
    out.append(text.substr(from));
    return out;
}

} // namespace

int64_t HtmlLayoutCost(std::string_view html, int64_t budget)
{
    double elements = 0;
    TTextCost text;
    int64_t depth = 0;
    int tables = 0;
    int pre = 0;
    double factor = 1; // 2 to the power of the tables around
    const auto setTables = [&](int n) {
        tables = n;
        factor = std::ldexp(1.0, std::min(tables, kMaxCountedTables));
    };
    for (size_t at = 0; at < html.size() && Units(elements + text.Cost()) <= budget;) {
        size_t length = 1;
        TChar kind = TChar::Other;
        if (html[at] != '<') {
            if (!ReadReference(html, at, length, kind)) {
                kind = ReadChar(html, at, length);
                // Outside preformatted text a line feed is a space to Qt; a style sheet
                // may keep it a line end, so it counts as one.
                if (kind == TChar::ParagraphEnd && html[at] == '\n' && pre == 0)
                    kind = TChar::LineEnd;
                if (kind == TChar::ParagraphEnd && html[at] == '\r')
                    kind = TChar::LineEnd;
            }
            text.Add(kind, factor);
            at += length;
            continue;
        }
        if (html.substr(at, 4) == "<!--") {
            const size_t end = html.find("-->", at + 4);
            if (end == std::string_view::npos)
                break;
            at = end + 3;
            continue;
        }
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const size_t start = at + 1 + (closing ? 1 : 0);
        if (start >= html.size() || !IsLetter(html[start])) {
            // Not markup: a character of the text.
            text.Add(TChar::Other, factor);
            ++at;
            continue;
        }
        size_t end = start;
        while (end < html.size() && IsNameChar(html[end]))
            ++end;
        const std::string_view name = html.substr(start, end - start);
        const size_t close = html.find('>', end);
        if (close == std::string_view::npos)
            break;
        at = close + 1;
        if (closing) {
            if (SameText(name, "table") && tables > 0)
                setTables(tables - 1);
            if (SameText(name, "pre") && pre > 0)
                --pre;
            if (Nests(name) && depth > 0)
                --depth;
            continue;
        }
        elements += factor * static_cast<double>(1 + depth / kDepthPerUnit);
        if (StartsParagraph(name))
            text.EndParagraph();
        else if (SameText(name, "br"))
            text.EndWord();
        if (html[close - 1] == '/')
            continue;
        if (OneOf(name, {"script", "style"})) {
            // Past its text and its end tag.
            const size_t raw = RawTextEnd(html, close + 1, name);
            const size_t rawClose = raw == std::string_view::npos ? raw : html.find('>', raw);
            if (rawClose == std::string_view::npos)
                break;
            at = rawClose + 1;
            continue;
        }
        if (SameText(name, "table"))
            setTables(tables + 1);
        if (SameText(name, "pre"))
            ++pre;
        if (Nests(name))
            ++depth;
    }
    return Units(elements + text.Cost());
}

TTextPage TextPageForm(std::string_view text, int64_t budget)
{
    TTextPage page;
    size_t firstBreak = 0;
    page.Text = BreakLongLines(text, firstBreak);
    TTextCost cost;
    size_t fits = 0; // the end of the last whole line within the budget, and its cost
    double fitsCost = 0;
    int64_t lines = 0;
    for (size_t at = 0, length = 0; at < page.Text.size(); at += length) {
        const TChar kind = ReadChar(page.Text, at, length);
        cost.Add(kind, 1);
        if (Units(cost.Cost()) > budget) {
            page.Text.resize(fits);
            page.Cut = true;
            page.Lines = lines;
            break;
        }
        if (kind == TChar::LineEnd || kind == TChar::ParagraphEnd) {
            fits = at + length;
            fitsCost = cost.Cost();
            ++lines;
        }
    }
    page.Cost = Units(page.Cut ? fitsCost : cost.Cost());
    page.Broken = firstBreak < page.Text.size();
    return page;
}
