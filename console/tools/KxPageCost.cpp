#include "console/tools/KxPageCost.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// ---- Characters, as Qt reads them

// The code point of the UTF-8 character at `at`, and its length: a lead byte with the
// continuation bytes after it, at most four; anything else is one character, U+FFFD, as
// Qt reads it (it never swallows the byte after it, and is never a space).
char32_t CodeAt(std::string_view text, size_t at, size_t& length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    length = 1;
    if (lead < 0x80)
        return lead;
    while (length < 4 && at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
        ++length;
    const size_t want = lead > 0xF4 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (want == 0 || length < want) {
        length = std::max<size_t>(1, std::min(length, want));
        return 0xFFFD;
    }
    length = want;
    char32_t code = lead & (0x7F >> want);
    for (size_t i = 1; i < want; ++i)
        code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code >= least[want] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? code : 0xFFFD;
}

// QChar::isSpace.
bool IsQtSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// What a character is to the line breaking.
enum class TChar {
    Other,
    Space,        // a place to break a line
    LineEnd,      // a line break within the paragraph
    ParagraphEnd, // Qt starts a new paragraph (a block of its document)
};

// A line feed or a carriage return ends a paragraph, as in a text page; so do U+2029 and the
// frame marks U+FDD0 and U+FDD1, and U+2028 ends a line.
TChar KindOf(char32_t c)
{
    switch (c) {
    case '\n':
    case '\r':
    case 0x2029:
    case 0xFDD0:
    case 0xFDD1: return TChar::ParagraphEnd;
    case 0x2028: return TChar::LineEnd;
    case ' ':
    case '\t': return TChar::Space;
    default: return TChar::Other;
    }
}

TChar ReadChar(std::string_view text, size_t at, size_t& length) { return KindOf(CodeAt(text, at, length)); }

// A combining mark that stacks on the character before it (the general blocks of them,
// which fonts stack: a run of a thousand took Qt some 7 ms).
bool IsStackingMark(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// ---- Costs

// Units of text: a character (eight times as much beyond ASCII, which Qt shapes up to
// several times more slowly), a line, and what a word, a paragraph, a run of stacking marks and a paragraph's images add
// with each character or image (the square of their lengths or numbers, at these rates).
constexpr double kCharCost = 1.0 / 64;
constexpr double kWideCharCost = 1.0 / 8;
constexpr double kLineCost = 1;
constexpr double kWordGrowth = 1.0 / (1 << 17);
constexpr double kParagraphGrowth = 1.0 / (1 << 23);
constexpr double kMarkGrowth = 1.0 / (1 << 10);
constexpr double kImageGrowth = 1.0 / 8;
// A byte Qt reads but does not lay out (a hidden element's text).
constexpr double kUnshownCost = 1.0 / 512;
// A table's cell, spans included.
constexpr double kCellCost = 2;
// Pixels of the lengths a page names; at the budget the page is some ten million pixels
// wide and high, below where Qt's layout stops ending (past thirty million).
constexpr double kPixelsPerUnit = 500;
// What a percentage of the view's width comes to.
constexpr double kPercentPixels = 4096.0 / 100;
// Past this depth of tables an element's cost is past any budget anyway.
constexpr int kMaxCountedTables = 40;
// Each this many elements around an element add its cost once more.
constexpr double kDepthPerUnit = 1024;
// Past this many open elements the cost is past any budget.
constexpr size_t kMaxDepth = 1 << 16;
// A column span as Qt bounds it.
constexpr int64_t kMaxColSpan = 20480;

// Whole units, bounded so that any count converts.
constexpr int64_t kPastAll = 4'000'000'000'000'000'000;
int64_t Units(double cost) { return cost < 4e18 ? static_cast<int64_t>(cost) : kPastAll; }

// The layout cost of text as it is read, each character at a factor.
class TTextCost {
public:
    void Add(TChar kind, char32_t c, double factor)
    {
        const bool mark = IsStackingMark(c);
        FCost += mark ? (2 * FMarks + 1) * kMarkGrowth * factor : 0;
        FMarks = mark ? FMarks + 1 : 0;
        switch (kind) {
        case TChar::ParagraphEnd:
            EndParagraph();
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
        FCost += ((c >= 0x80 ? kWideCharCost : kCharCost) + (2 * FParagraph + 1) * kParagraphGrowth) * factor;
        ++FParagraph;
    }
    // An image: a character of its word, and more for each image before it in the paragraph.
    void AddImage(double factor)
    {
        FCost += FImages * kImageGrowth * factor;
        ++FImages;
        Add(TChar::Other, 0xFFFC, factor);
    }
    // Markup ended the word, or the paragraph.
    void EndWord() { FWord = 0; }
    void EndParagraph()
    {
        FWord = 0;
        FParagraph = 0;
        FImages = 0;
    }
    double Cost() const { return FCost; }

private:
    double FCost = 0;
    double FWord = 0;
    double FParagraph = 0;
    double FMarks = 0;
    double FImages = 0;
};

// ---- HTML as Qt's parser reads it

// What Qt makes of an element, by its name. Inline elements, known or not, hold what
// follows them until they are closed; they need no kind of their own.
enum class TId : uint8_t {
    Inline,
    Block,   // a block element without rules of its own
    Body,    // never inside head
    Caption, // only inside a table
    P,       // closes the paragraph it would be in
    Li,      // closes the list item it would be in
    Dl,
    Term,    // dd and dt: only inside dl
    Pre,
    Nobr,
    Table,
    Section, // thead, tbody, tfoot: only inside a table
    Tr,      // only inside a table or its section
    Cell,    // td and th: only inside a row
    Img,
    Br,
    Hr,
    Meta,
    Hidden,  // link, script, title
    Style,   // shown renamed title
    Head,
};

// What a kind of element is to Qt: displayed as a block (in the sense its paragraph rule
// asks), starting a new paragraph at its start tag (an end tag does not always: the text
// after a nested division's end joins its last paragraph), not laid out, holding nothing.
enum : uint8_t { kBlock = 1, kNewParagraph = 2, kHidden = 4, kEmpty = 8 };
constexpr uint8_t kKinds[] = {
    0,                               // Inline
    kBlock | kNewParagraph,          // Block
    kBlock,                          // Body
    kBlock,                          // Caption
    kBlock | kNewParagraph,          // P
    kBlock | kNewParagraph,          // Li
    kBlock | kNewParagraph,          // Dl
    kBlock | kNewParagraph,          // Term
    kBlock | kNewParagraph,          // Pre
    0,                               // Nobr
    kNewParagraph,                   // Table
    0,                               // Section
    kNewParagraph,                   // Tr
    kBlock | kNewParagraph,          // Cell
    kEmpty,                          // Img
    kEmpty,                          // Br
    kBlock | kNewParagraph | kEmpty, // Hr
    kEmpty,                          // Meta
    kHidden,                         // Hidden
    kHidden,                         // Style
    kHidden,                         // Head
};
static_assert(std::size(kKinds) == static_cast<size_t>(TId::Head) + 1);
bool Is(TId id, uint8_t kind) { return (kKinds[static_cast<size_t>(id)] & kind) != 0; }

struct TElement {
    std::string_view Name;
    TId Id;
};
constexpr TElement kElements[] = {
    {"blockquote", TId::Block}, {"body", TId::Body},       {"br", TId::Br},         {"caption", TId::Caption},
    {"center", TId::Block},     {"dd", TId::Term},         {"div", TId::Block},     {"dl", TId::Dl},
    {"dt", TId::Term},          {"h1", TId::Block},        {"h2", TId::Block},      {"h3", TId::Block},
    {"h4", TId::Block},         {"h5", TId::Block},        {"h6", TId::Block},      {"head", TId::Head},
    {"hr", TId::Hr},            {"img", TId::Img},         {"li", TId::Li},         {"link", TId::Hidden},
    {"meta", TId::Meta},        {"nobr", TId::Nobr},       {"ol", TId::Block},      {"p", TId::P},
    {"pre", TId::Pre},          {"qt", TId::Body},         {"script", TId::Hidden}, {"style", TId::Style},
    {"table", TId::Table},      {"tbody", TId::Section},   {"td", TId::Cell},       {"tfoot", TId::Section},
    {"th", TId::Cell},          {"thead", TId::Section},   {"title", TId::Hidden},  {"tr", TId::Tr},
    {"ul", TId::Block},
};

// Whether Qt lets an element be a child of one of parent's kind.
bool AllowedIn(TId id, TId parent)
{
    switch (id) {
    case TId::Term: return parent == TId::Dl;
    case TId::Tr: return parent == TId::Table || parent == TId::Section;
    case TId::Cell: return parent == TId::Tr;
    case TId::Section:
    case TId::Caption: return parent == TId::Table;
    case TId::Body: return parent != TId::Head;
    default: return true;
    }
}

// The longest known element name.
constexpr size_t kLongestName = 10;
// A style attribute renamed out of use, as long as "style".
constexpr std::string_view kInertKey = "nocss";

// A name as Qt compares it: lower case. Qt lowers one character beyond ASCII to ASCII, the
// Kelvin sign (to 'k'); any other such character keeps it beyond ASCII.
class TName {
public:
    // Folds the name; Odd when it holds a character beyond ASCII or something Qt may read
    // as a character reference, which it reads otherwise than this: such a name is never
    // equal to another here.
    explicit TName(std::string_view raw)
    {
        for (size_t at = 0, length = 0; at < raw.size(); at += length) {
            const char32_t c = CodeAt(raw, at, length);
            if (c == 0x212A)
                FFolded += 'k';
            else if (c < 0x80)
                FFolded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            else
                FOdd = true;
            if (c == '&' && MayBeReference(raw, at))
                FOdd = true;
            if (raw.substr(at, 2) == "&#")
                FNumeric = true;
        }
    }
    const std::string& Folded() const { return FFolded; }
    bool Odd() const { return FOdd; }
    // Qt may read a numeric reference in it: it could spell any name.
    bool Numeric() const { return FNumeric; }

private:
    // Qt reads a reference after '&' up to a ';' within nine characters, with no space
    // before it, of letters and digits ('#' first for a number); else the '&' is itself.
    static bool MayBeReference(std::string_view raw, size_t at)
    {
        for (size_t i = at + 1; i < raw.size() && i <= at + 9; ++i) {
            const char c = raw[i];
            if (c == ';')
                return i > at + 1;
            const bool alnum = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
            if (!alnum && !(c == '#' && i == at + 1))
                return false;
        }
        return false;
    }

    std::string FFolded;
    bool FOdd = false;
    bool FNumeric = false;
};

TId IdOf(const TName& name)
{
    if (name.Odd() || name.Folded().size() > kLongestName)
        return TId::Inline;
    for (const TElement& e : kElements)
        if (e.Name == name.Folded())
            return e.Id;
    return TId::Inline;
}

// The text without the spaces (QChar::isSpace) around it, as QString::trimmed leaves it.
std::string_view Trimmed(std::string_view v)
{
    size_t length = 0;
    while (!v.empty() && IsQtSpace(CodeAt(v, 0, length)))
        v.remove_prefix(length);
    while (!v.empty()) {
        size_t at = v.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(v[at]) & 0xC0) == 0x80)
            --at;
        if (!IsQtSpace(CodeAt(v, at, length)) || at + length != v.size())
            break;
        v.remove_suffix(length);
    }
    return v;
}

// The number QString::toDouble reads from a value: spaces around it, a sign, digits with a
// fraction and an exponent, or "inf" and "nan" (which come back as an endless length); none
// when Qt reads none.
std::optional<double> QtNumber(std::string_view v)
{
    v = Trimmed(v);
    if (!v.empty() && (v[0] == '+' || v[0] == '-'))
        v.remove_prefix(1);
    const auto is = [&](std::string_view word) {
        return v.size() == word.size() &&
               std::equal(v.begin(), v.end(), word.begin(), [](char a, char b) { return (a | 0x20) == b; });
    };
    if (is("inf") || is("nan"))
        return INFINITY;
    if (v.empty() || (v[0] != '.' && (v[0] < '0' || v[0] > '9')))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
    if (end != v.data() + v.size())
        return std::nullopt;
    // Past the range of a double Qt reads nothing; here it is past any budget.
    return ec == std::errc::result_out_of_range ? INFINITY : std::fabs(value);
}

// The numbers of an element's attributes that its layout takes.
struct TAttributes {
    double Pixels = 0;     // its own lengths
    double CellPixels = 0; // a table's, for each of its cells
    int64_t ColSpan = 1;
    bool Endless = false;  // a length that is no finite number
};

// One open element, as Qt keeps it, and what holds for what it holds.
struct TOpen {
    std::string Name;       // folded
    TId Id = TId::Inline;
    bool Odd = false;       // its name may equal another's where it does not here
    bool Block = false;     // displayed as a block (not inside something hidden)
    bool Hidden = false;    // inside head, script, style or title, or one of them
    bool Pre = false;       // its text keeps its line ends
    bool Nobr = false;      // inside nobr: no space breaks a line
    int Tables = 0;         // tables around it and itself
    int ShownTables = 0;    // of them, those laid out
    // A table's rows, its current row's columns, its widest row's, and the cells counted.
    int64_t Rows = 0;
    int64_t Cols = 0;
    int64_t MaxCols = 0;
    int64_t Cells = 0;
    double CellPixels = 0;  // a table's lengths for each of its cells
};

// Reads a page as Qt's parser does and counts what its layout costs, renaming its style
// elements and attributes on the way.
class TPageWalker {
public:
    TPageWalker(std::string& html, int64_t budget) : FHtml(html), FBudget(budget) {}

    int64_t Walk()
    {
        while (FAt < FHtml.size() && !FRefused && Units(Total()) <= FBudget) {
            const char c = FHtml[FAt];
            if (c == '<') {
                ++FAt;
                Tag();
            } else if (c == '&') {
                Reference();
            } else {
                size_t length = 0;
                const char32_t code = CodeAt(FHtml, FAt, length);
                AddChar(code, length);
                FAt += length;
            }
        }
        return FRefused ? kPastAll : Units(Total());
    }

private:
    // A word as Qt's parser reads it (a tag's name, an attribute's name or value): quoted,
    // or up to '>', "/>", '<', '=' or a space.
    struct TWord {
        size_t From = 0;
        size_t To = 0;
        std::string_view Text(const std::string& html) const { return std::string_view(html).substr(From, To - From); }
        bool Empty() const { return From == To; }
    };

    double Total() const { return FCost + FText.Cost(); }
    bool At(char c, size_t ahead = 0) const { return FAt + ahead < FHtml.size() && FHtml[FAt + ahead] == c; }

    // Qt's eatSpace: spaces, but not U+2029.
    void SkipSpaces()
    {
        size_t length = 0;
        while (FAt < FHtml.size()) {
            const char32_t c = CodeAt(FHtml, FAt, length);
            if (!IsQtSpace(c) || c == 0x2029)
                break;
            FAt += length;
        }
    }

    TWord Word()
    {
        if (At('"') || At('\'')) {
            const char quote = FHtml[FAt++];
            TWord w{FAt, FHtml.size()};
            while (FAt < FHtml.size()) {
                const char c = FHtml[FAt++];
                // In single quotes a quote after a backslash is part of the word.
                if (c == quote && (quote == '"' || FHtml[FAt - 2] != '\\')) {
                    w.To = FAt - 1;
                    break;
                }
            }
            return w;
        }
        TWord w{FAt, FAt};
        size_t length = 0;
        while (FAt < FHtml.size()) {
            const char c = FHtml[FAt];
            if (c == '>' || (c == '/' && At('>', 1)) || c == '<' || c == '=' || IsQtSpace(CodeAt(FHtml, FAt, length)))
                break;
            FAt += length;
        }
        w.To = FAt;
        return w;
    }

    void Tag()
    {
        const size_t start = FAt - 1;
        SkipSpaces();
        if (At('!')) {
            Declaration();
            return;
        }
        const bool end = At('/');
        if (end)
            ++FAt;
        const TWord word = Word();
        const TName name(word.Text(FHtml));
        // A reference could spell any name.
        if (name.Numeric())
            FRefused = true;
        const TId id = IdOf(name);
        TAttributes attributes;
        size_t length = 0;
        if (!end && FAt < FHtml.size() && IsQtSpace(CodeAt(FHtml, FAt, length)))
            Attributes(id, attributes);
        bool closed = false;
        while (FAt < FHtml.size() && FHtml[FAt] != '>')
            closed = FHtml[FAt++] == '/' || closed;
        FAt = std::min(FAt + 1, FHtml.size());
        FCost += static_cast<double>(FAt - start) * kCharCost;
        // The name Qt sees: a style element is shown as a title.
        std::string shown = name.Folded();
        if (id == TId::Style) {
            FHtml.replace(word.From, word.To - word.From, "title");
            shown = "title";
        }
        if (!end) {
            Open(id, shown, name.Odd(), attributes, closed);
        } else if (id == TId::Style) {
            Close(shown, false);
        } else {
            // Qt trims the spaces around an end tag's name (a quoted one may have them).
            const TName trimmed(Trimmed(word.Text(FHtml)));
            Close(trimmed.Folded(), trimmed.Odd());
        }
    }

    // A comment or another declaration: Qt skips it, and the spaces after it outside
    // preformatted text.
    void Declaration()
    {
        ++FAt;
        const bool comment = At('-') && At('-', 1);
        const size_t end = comment ? FHtml.find("-->", FAt + 2) : FHtml.find('>', FAt);
        FAt = end == std::string::npos ? FHtml.size() : end + (comment ? 3 : 1);
        // Read, not laid out; those Qt keeps would only break a word here.
        const size_t spaces = FAt;
        if (!Top().Pre || FUnsure)
            SkipSpaces();
        FCost += static_cast<double>(FAt - spaces) * kCharCost;
    }

    void Attributes(TId id, TAttributes& a)
    {
        while (FAt < FHtml.size()) {
            SkipSpaces();
            if (At('>') || At('/'))
                break;
            const TWord key = Word();
            if (key.Empty())
                break;
            SkipSpaces();
            std::optional<TWord> value;
            if (At('=')) {
                ++FAt;
                SkipSpaces();
                value = Word();
            }
            const TName name(key.Text(FHtml));
            if (name.Numeric())
                FRefused = true;
            if (name.Folded() == "style" && !name.Odd())
                FHtml.replace(key.From, key.To - key.From, kInertKey);
            if (value)
                Measure(id, name.Folded(), value->Text(FHtml), a);
        }
    }

    // The lengths and spans Qt reads from an element's attributes.
    void Measure(TId id, const std::string& key, std::string_view value, TAttributes& a)
    {
        const bool table = id == TId::Table;
        const bool length = (table && (key == "width" || key == "height")) ||
                            ((id == TId::Cell || id == TId::Hr) && key == "width");
        const bool pixels = (table && (key == "border" || key == "cellspacing" || key == "cellpadding")) ||
                            (id == TId::Img && (key == "width" || key == "height"));
        const bool span = id == TId::Cell && key == "colspan";
        if (!length && !pixels && !span)
            return;
        // A reference could spell any number.
        if (value.find('&') != std::string_view::npos) {
            FRefused = true;
            return;
        }
        std::optional<double> v = QtNumber(value);
        if (span) {
            // Qt keeps an earlier span over a later one it reads no number from; the larger
            // counts here, so that a span is never counted short.
            if (v && *v == std::floor(*v)) {
                const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(std::min(*v, 1e9)), 1, kMaxColSpan);
                a.ColSpan = std::max(a.ColSpan, n);
            }
            return;
        }
        double factor = 1;
        const std::string_view trimmed = Trimmed(value);
        if (!v && length && !trimmed.empty() && trimmed.back() == '%') {
            v = QtNumber(trimmed.substr(0, trimmed.size() - 1));
            factor = kPercentPixels;
        }
        if (!v)
            return;
        if (!std::isfinite(*v)) {
            a.Endless = true;
            return;
        }
        const double px = *v * factor;
        a.Pixels += key == "border" ? 2 * px : px;
        if (key == "cellpadding" || key == "border")
            a.CellPixels += 2 * px;
        if (key == "cellspacing")
            a.CellPixels += px;
    }

    const TOpen& Top() const { return FOpen.empty() ? FDocument : FOpen.back(); }
    const TOpen& OpenAt(int i) const { return i < 0 ? FDocument : FOpen[static_cast<size_t>(i)]; }
    // Everything counted as hidden stays counted as shown once the open elements may be
    // more than Qt's.
    bool Shown(const TOpen& e) const { return !e.Hidden || FUnsure; }
    double Factor(const TOpen& e) const
    {
        return std::ldexp(1.0, std::min(FUnsure ? e.Tables : e.ShownTables, kMaxCountedTables));
    }
    int Find(TId id) const
    {
        for (int i = static_cast<int>(FOpen.size()) - 1; i >= 0; --i)
            if (FOpen[static_cast<size_t>(i)].Id == id)
                return i;
        return -1;
    }

    // An element Qt opens by itself (a cell's table and row) takes nothing from the one it
    // is put into: what it holds is laid out, in normal white space, even inside a script.
    void Push(TId id, const std::string& name, bool odd, bool implied = false)
    {
        const TOpen& up = implied ? FDocument : Top();
        TOpen e{.Name = name, .Id = id, .Odd = odd};
        e.Hidden = up.Hidden || Is(id, kHidden);
        e.Block = Is(id, kBlock) && !e.Hidden;
        e.Pre = id == TId::Pre || (id != TId::Nobr && up.Pre);
        e.Nobr = id == TId::Nobr || up.Nobr;
        e.Tables = Top().Tables + (id == TId::Table ? 1 : 0);
        e.ShownTables = Top().ShownTables + (id == TId::Table && !e.Hidden ? 1 : 0);
        FOpen.push_back(std::move(e));
        if (FOpen.size() > kMaxDepth)
            FRefused = true;
        if (id == TId::Tr)
            Row();
    }

    // One element more, at the depth it is put.
    void CountElement(const TOpen& at)
    {
        const double depth = static_cast<double>(FOpen.size());
        FCost += (Shown(at) ? Factor(at) : 1) * (1 + depth / kDepthPerUnit);
    }

    // A row of the table it is in (the top), or a cell of it, of that span: the table has
    // its rows times its widest row's columns of cells.
    void Row()
    {
        TOpen& table = FOpen[static_cast<size_t>(Find(TId::Table))];
        ++table.Rows;
        table.Cols = 0;
    }
    void Cell(int64_t span)
    {
        TOpen& table = FOpen[static_cast<size_t>(Find(TId::Table))];
        table.Cols = std::min(table.Cols + span, int64_t{1} << 40);
        table.MaxCols = std::max(table.MaxCols, table.Cols);
        const int64_t cells = std::min(table.Rows * table.MaxCols, int64_t{1} << 50);
        if (Shown(table))
            FCost += static_cast<double>(cells - table.Cells) * kCellCost * Factor(table);
        FCost += table.CellPixels / kPixelsPerUnit;
        table.Cells = cells;
    }

    void Open(TId id, const std::string& name, bool odd, const TAttributes& a, bool closed)
    {
        // A cell without a row opens a table and a row for it; a row without a table, a table.
        if ((id == TId::Cell && Find(TId::Tr) < 0) || (id == TId::Tr && Find(TId::Table) < 0)) {
            CountElement(Top());
            Push(TId::Table, "table", false, true);
            if (id == TId::Cell) {
                CountElement(Top());
                Push(TId::Tr, "tr", false, true);
            }
        }
        int parent = static_cast<int>(FOpen.size()) - 1;
        if (id == TId::P) {
            int block = parent;
            while (block >= 0 && !OpenAt(block).Block)
                --block;
            if (block >= 0 && OpenAt(block).Id == TId::P)
                parent = block;
        }
        if (parent >= 0 && (id == TId::P || id == TId::Li) && OpenAt(parent).Id == id)
            --parent;
        while (parent >= 0 && !AllowedIn(id, OpenAt(parent).Id))
            --parent;
        FOpen.resize(static_cast<size_t>(parent + 1));

        const TOpen& up = Top();
        CountElement(up);
        if (a.Endless)
            FRefused = true;
        FCost += a.Pixels / kPixelsPerUnit;
        if (Shown(up)) {
            const double factor = Factor(up);
            if (Is(id, kNewParagraph))
                FText.EndParagraph();
            else if (id == TId::Br)
                FText.EndWord();
            else if (id == TId::Img)
                FText.AddImage(factor);
        }
        if (!Is(id, kEmpty) && !closed) {
            Push(id, name, odd);
            FOpen.back().CellPixels = a.CellPixels;
        }
        if (id == TId::Cell)
            Cell(a.ColSpan);
    }

    // An end tag closes the nearest open element of its name and those within it; of none,
    // nothing (nor of an empty name). A name read otherwise than Qt reads it (odd), or an
    // odd element passed on the way, leaves what Qt closes unknown: nothing is closed here,
    // so the open elements here still hold Qt's, and what is taken as hidden counts as
    // shown from then on.
    void Close(const std::string& name, bool odd)
    {
        if (name.empty())
            return;
        double steps = 0;
        bool unsure = odd;
        for (size_t i = FOpen.size(); i > 0 && !unsure; --i, ++steps) {
            const TOpen& e = FOpen[i - 1];
            unsure = e.Odd;
            if (!unsure && e.Name == name) {
                FOpen.resize(i - 1);
                break;
            }
        }
        FCost += steps / kDepthPerUnit;
        FUnsure = FUnsure || unsure;
    }

    // A character reference, as Qt reads one: up to a ';' within nine characters with no
    // space before it. Only "&#" with digits, or "&#x" with hexadecimal digits, is read as
    // the character it names here; any other is read as the characters it is written
    // with, which cost as much or more.
    void Reference()
    {
        const bool numeric = At('#', 1);
        const bool hex = numeric && (At('x', 2) || At('X', 2));
        const size_t digits = FAt + (hex ? 3 : 2);
        size_t end = digits;
        char32_t value = 0;
        for (; numeric && end < FHtml.size() && end - FAt <= 9; ++end) {
            const char c = FHtml[end];
            const char lower = static_cast<char>(c | 0x20);
            const int digit = c >= '0' && c <= '9'                       ? c - '0'
                              : hex && lower >= 'a' && lower <= 'f' ? lower - 'a' + 10
                                                                    : -1;
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        }
        if (!numeric || end == digits || end - FAt > 9 || end >= FHtml.size() || FHtml[end] != ';') {
            AddChar('&', 1);
            ++FAt;
            return;
        }
        AddChar(value, end + 1 - FAt);
        FAt = end + 1;
    }

    // A character of text, as its element lays it out: in <nobr> no space nor line end
    // breaks a word, and only preformatted text keeps a line feed a paragraph's end.
    void AddChar(char32_t c, size_t bytes)
    {
        const TOpen& in = Top();
        if (!Shown(in)) {
            FCost += static_cast<double>(bytes) * kUnshownCost;
            return;
        }
        TChar kind = KindOf(c);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            const bool pre = in.Pre && !FUnsure;
            kind = in.Nobr                ? TChar::Other
                   : c == '\n' && pre     ? TChar::ParagraphEnd
                   : c == '\n' || c == '\r' ? TChar::LineEnd
                                          : TChar::Space;
        }
        FText.Add(kind, c, Factor(in));
    }

    std::string& FHtml;
    const int64_t FBudget;
    size_t FAt = 0;
    double FCost = 0;
    TTextCost FText;
    std::vector<TOpen> FOpen;
    const TOpen FDocument;
    bool FRefused = false;
    bool FUnsure = false;
};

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

THtmlPage HtmlPageForm(std::string html, int64_t budget)
{
    THtmlPage page;
    page.Cost = TPageWalker(html, budget).Walk();
    page.Text = std::move(html);
    return page;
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
        const char32_t c = CodeAt(page.Text, at, length);
        const TChar kind = KindOf(c);
        cost.Add(kind, c, 1);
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
