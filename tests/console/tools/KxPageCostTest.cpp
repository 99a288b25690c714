// The layout cost of HTML pages: elements count, doubled inside each table around them;
// comments and script text hold none; odd bytes are read safely and counting stops past
// the budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
