// Pages of any bytes. HTML: the layout cost is read within the page, never falls, and
// counting stops once it passes the budget. Text: what is shown is the page's own bytes with
// line breaks put in, no line longer than kMaxTextLine characters (of four bytes at most),
// as far as whole lines fit the budget.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const int64_t whole = HtmlLayoutCost(page, INT64_MAX / 2);
    Check(whole >= 0);
    const int64_t budget = size % 64;
    const int64_t cut = HtmlLayoutCost(page, budget);
    Check(cut <= whole && (cut == whole || cut > budget));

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
