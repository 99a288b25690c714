// The layout cost of pages: elements count, doubled inside each table around them, and so
// does text, by its characters, line ends, long words and long paragraphs; comments and
// script text hold none; odd bytes are read safely and counting stops past the budget. A
// text page is shown with its long lines broken and, past the budget, in part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/tools/KxBrowser.h"
#include "console/tools/KxPageCost.h"

namespace {

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

constexpr int64_t kAll = INT64_MAX / 2;

} // namespace

TEST(PageCost, ElementsCountDoubledInsideEachTableAroundThem)
{
    struct TCase {
        std::string Page;
        int64_t Cost;
    };
    const TCase cases[] = {
        {"", 0},
        {"plain text, a < b and c > d", 0},
        {"<p>a</p><P>b<br/><img src=x>", 4},
        // table 1, its row and cell 2 each.
        {"<table><tr><td>x</td></tr></table>", 5},
        // Closed tables leave no depth behind; names read in any case.
        {"<table></table><TABLE></Table><table></table>", 3},
        // Three nested: 1 + 2 + 2, 2 + 4 + 4, 4 + 8 + 8.
        {Repeat("<table><tr><td>", 3) + Repeat("</td></tr></table>", 3), 35},
        {"<!-- <table><table><p> --><script>if (a<b) s = '<table><p>';</script><style>p<q{}</style><p>", 3},
        {"<div><script></script><div>", 2 + 1},
        // A depth of 1024 open elements doubles the cost of the ones within.
        {Repeat("<div>", 2048), 2048 + 1024},
        // Unended markup stops the count where it ends.
        {"<p><", 1},
        {"<p><table", 1},
        {"<p><!-- <p>", 1},
        {"<p><script><p>", 2},
        {"</table></div><p>", 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HtmlLayoutCost(c.Page, kAll), c.Cost) << c.Page.substr(0, 80);
}

// A page of a few hundred bytes whose layout would take hours is past any budget, and the
// count stops there.
TEST(PageCost, CountingStopsPastTheBudget)
{
    const std::string deep = Repeat("<table><tr><td>", 40) + Repeat("</td></tr></table>", 40);
    EXPECT_GT(HtmlLayoutCost(deep, kAll), int64_t{1} << 40);
    const int64_t cut = HtmlLayoutCost(deep, 1000);
    EXPECT_GT(cut, 1000);
    EXPECT_LT(cut, 10'000);
}

// Which pages the browser's budget lets through: what Qt lays out in well under a second,
// and not what takes seconds or more, whatever the kind of text or where it stands.
TEST(PageCost, TextCostsByWhatMakesItsLayoutSlow)
{
    const std::string words = Repeat("word" + std::string(4, 'x') + " ", 10);
    const auto paragraphs = [&](int n) { return Repeat("<p>" + words + "</p>\n", n); };
    const auto nested = [](int depth, const std::string& inner) {
        return Repeat("<table><tr><td>", depth) + inner + Repeat("</td></tr></table>", depth);
    };
    struct TCase {
        const char* Name;
        std::string Page;
        bool Fits;
    };
    const TCase cases[] = {
        {"200 KB of short paragraphs", paragraphs(2200), true},
        {"4 MB of short paragraphs", paragraphs(45'000), false},
        {"a word of 20,000 characters", "<p>" + std::string(20'000, 'a') + "</p>", true},
        {"a word of 200,000 characters", "<p>" + std::string(200'000, 'a') + "</p>", false},
        // Inline markup and entities do not break a word.
        {"a word of 200,000 in pieces", "<p>" + Repeat(std::string(1000, 'a') + "<b>a</b>&nbsp;", 200) + "</p>", false},
        {"a paragraph of 200,000", "<p>" + Repeat("abcdefg ", 25'000) + "</p>", true},
        {"a paragraph of 1,000,000", "<p>" + Repeat("abcdefg ", 125'000) + "</p>", false},
        {"30,000 lines of a preformatted text", "<pre>" + Repeat("\n", 30'000) + "</pre>", false},
        {"30,000 line feeds a style sheet may keep", Repeat("\n", 30'000), false},
        {"30,000 paragraph separators", Repeat("\xE2\x80\xA9", 30'000), false},
        {"30,000 of them as references", Repeat("&#8233; &#x2029; &#xfdd0;", 10'000), false},
        {"100 KB of text", paragraphs(1100), true},
        {"the same in four tables", nested(4, paragraphs(1100)), false},
        {"4 MB of script", "<script>" + std::string(4'000'000, 'a') + "</script><p>x</p>", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HtmlLayoutCost(c.Page, TFormBrowser::kMaxLayoutCost) <= TFormBrowser::kMaxLayoutCost, c.Fits)
            << c.Name;
}

TEST(PageCost, TextPagesShowLongLinesBroken)
{
    const std::string words = Repeat("word ", 300); // 1500 characters
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Shown;
    };
    const TCase cases[] = {
        {"short lines", "a\nb c\r\nd", "a\nb c\r\nd"},
        {"a line of 1000", std::string(1000, 'a') + "\nb", std::string(1000, 'a') + "\nb"},
        {"one word", std::string(2500, 'a'), std::string(1000, 'a') + "\n" + std::string(1000, 'a') + "\n" + std::string(500, 'a')},
        {"words: after the last space", words, Repeat("word ", 200) + "\n" + Repeat("word ", 100)},
        {"words: a long one after a space", "a " + std::string(1200, 'b'), "a \n" + std::string(1000, 'b') + "\n" + std::string(200, 'b')},
        // A character is never split; a paragraph separator ends a line as a line feed.
        {"UTF-8", std::string(999, 'a') + "\xC3\xA9" + "b", std::string(999, 'a') + "\xC3\xA9\nb"},
        {"U+2029", std::string(800, 'a') + "\xE2\x80\xA9" + std::string(800, 'a'), std::string(800, 'a') + "\xE2\x80\xA9" + std::string(800, 'a')},
    };
    for (const TCase& c : cases) {
        const TTextPage page = TextPageForm(c.Text, TFormBrowser::kMaxLayoutCost);
        EXPECT_EQ(page.Text, c.Shown) << c.Name;
        EXPECT_EQ(page.Broken, c.Text != c.Shown) << c.Name;
        EXPECT_FALSE(page.Cut) << c.Name;
    }
}

// What would take too long is cut at a line's end; a page of one long line is broken first,
// so more of it is shown.
TEST(PageCost, TextPagesPastTheBudgetAreShownInPart)
{
    const TTextPage lines = TextPageForm(Repeat("x\n", 100'000), TFormBrowser::kMaxLayoutCost);
    EXPECT_TRUE(lines.Cut);
    EXPECT_FALSE(lines.Broken);
    EXPECT_GT(lines.Lines, 10'000);
    EXPECT_EQ(lines.Text, Repeat("x\n", static_cast<int>(lines.Lines)));

    const std::string line(4 * 1024 * 1024, 'a');
    const TTextPage one = TextPageForm(line, TFormBrowser::kMaxLayoutCost);
    EXPECT_TRUE(one.Cut);
    EXPECT_TRUE(one.Broken);
    EXPECT_GT(one.Text.size(), 500'000u); // unbroken, some 50,000 characters would fit
    EXPECT_EQ(one.Text, Repeat(std::string(kMaxTextLine, 'a') + "\n", static_cast<int>(one.Lines)));
}
