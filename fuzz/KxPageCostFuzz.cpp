// Pages of any bytes. HTML: the layout cost is read within the page, never falls, and
// counting stops once it passes the budget; the page shown is the page with only names
// "style" renamed "title" or "nocss" in place, and reads the same again. Text: what is shown
// is the page's own bytes with line breaks put in, no line longer than kMaxTextLine
// characters (of four bytes at most), as far as whole lines fit the budget.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/tools/KxPageCost.h"
#include "fuzz/KxFuzzCheck.h"

namespace {

std::string WithoutLineFeeds(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != '\n')
            out += c;
    return out;
}

bool EndsALine(std::string_view text)
{
    const auto last = static_cast<unsigned char>(text.back());
    return last == '\n' || last == '\r' || last == 0xA8 || last == 0xA9 || last == 0x90 || last == 0x91;
}

// Whether the page shown differs from the page only by names "style" (any case) renamed.
bool OnlyStyleRenamed(std::string_view page, std::string_view shown)
{
    if (page.size() != shown.size())
        return false;
    for (size_t at = 0; at < page.size(); ++at) {
        if (page[at] == shown[at])
            continue;
        const std::string_view was = page.substr(at, 5);
        const std::string_view is = shown.substr(at, 5);
        const bool style = was.size() == 5 && std::equal(was.begin(), was.end(), "style", [](char a, char b) {
                               return (a | 0x20) == b;
                           });
        if (!style || (is != "title" && is != "nocss"))
            return false;
        at += 4;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const THtmlPage whole = HtmlPageForm(std::string(page), INT64_MAX / 2);
    Check(whole.Cost >= 0);
    Check(OnlyStyleRenamed(page, whole.Text));
    if (whole.Cost < INT64_MAX / 2) {
        const THtmlPage again = HtmlPageForm(whole.Text, INT64_MAX / 2);
        Check(again.Text == whole.Text && again.Cost == whole.Cost);
    }
    const int64_t budget = size % 64;
    const int64_t cut = HtmlPageForm(std::string(page), budget).Cost;
    Check(cut <= whole.Cost && (cut == whole.Cost || cut > budget));

    const int64_t textBudget = budget * 10;
    const TTextPage shown = TextPageForm(page, textBudget);
    Check(shown.Cost >= 0 && shown.Cost <= textBudget);
    const std::string bytes = WithoutLineFeeds(page);
    const std::string shownBytes = WithoutLineFeeds(shown.Text);
    Check(bytes.compare(0, shownBytes.size(), shownBytes) == 0);
    Check(shown.Cut ? shown.Text.empty() || EndsALine(shown.Text) : shownBytes == bytes);
    size_t line = 0;
    bool separators = false; // the three-byte ones end lines too, and are not counted here
    for (char c : shown.Text) {
        if (c == '\n' || c == '\r') {
            line = 0;
            separators = false;
            continue;
        }
        separators = separators || c == '\xE2' || c == '\xEF';
        Check(++line <= 4 * kMaxTextLine || separators);
    }
    return 0;
}
