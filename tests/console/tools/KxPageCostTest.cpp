// The layout cost of pages, read as Qt's parser reads them: elements count, grown with the
// elements around them and doubled inside each table, and so does text, by its characters,
// line ends, long words and long paragraphs; what Qt does not lay out counts only as read;
// style sheets are renamed out of use; odd bytes are read safely and counting stops past the
// budget. A text page is shown with its long lines broken and, past the budget, in part.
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

int64_t Cost(const std::string& page, int64_t budget = kAll) { return HtmlPageForm(page, budget).Cost; }
bool Fits(const std::string& page) { return Cost(page, TFormBrowser::kMaxLayoutCost) <= TFormBrowser::kMaxLayoutCost; }

} // namespace

// Tables count double for each table around them, however Qt's parser reads a tag: a name
// after spaces or in quotes, an attribute whose quoted value holds "/>". A name that only
// starts like one is no table, nor is one closed at once.
TEST(PageCost, TablesCountAsQtReadsTheirTags)
{
    struct TCase {
        std::string Table; // opens one table
        bool Nests;
    };
    const TCase cases[] = {
        {"<table>", true},
        {"<TABLE>", true},
        {"<table title=\"/>\">", true},
        {"<table title='a>b'>", true},
        {"< table>", true},
        {"<\"table\">", true},
        {"<'Table' border=1>", true},
        {"<tablex>", false},
        {"<table/>", false},
        {"<table / title=\">\">", false},
    };
    for (const TCase& c : cases) {
        // Qt took hours over 30 of them nested.
        const std::string page = Repeat(c.Table + "<tr><td>", 30) + "x";
        EXPECT_EQ(Cost(page) > int64_t{1} << 30, c.Nests) << c.Table;
    }
}

// Elements are kept open as Qt keeps them: an end tag closes only an element of its name,
// script and style text is markup, and the elements Qt nests (body, option, unknown ones)
// cost by their depth; those it closes by themselves (p, li, dd, rows, cells) do not.
TEST(PageCost, ElementsNestAsQtNestsThem)
{
    struct TCase {
        const char* Name;
        std::string Page;
        bool Fits;
    };
    const TCase cases[] = {
        // Qt took from 2 to 7 s over each of these.
        {"20,000 divisions closed by a span", Repeat("<div></span>", 20'000), false},
        {"20,000 bodies", Repeat("<body>", 20'000), false},
        {"20,000 options", Repeat("<option>", 20'000), false},
        {"20,000 wbr", Repeat("<wbr>", 20'000), false},
        {"20,000 divisions in a script", "<script>" + Repeat("<div>", 20'000) + "</script>", false},
        // Hundreds of milliseconds or less.
        {"5,000 divisions", Repeat("<div>", 5'000), true},
        {"10,000 divisions closed", Repeat("<div></div>", 10'000), true},
        {"15,000 paragraphs unended", Repeat("<p>x", 15'000), true},
        {"15,000 list items unended", Repeat("<li>x", 15'000), true},
        {"15,000 definitions unended", "<dl>" + Repeat("<dd>x", 15'000), true},
        {"2,000 cells unended", "<table><tr>" + Repeat("<td>x", 1'000) + "<tr>" + Repeat("<td>x", 1'000), true},
        {"4 MB of script", "<script>" + std::string(4'000'000, 'a') + "</script><p>x</p>", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Fits(c.Page), c.Fits) << c.Name;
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
        {"200 KB of short paragraphs", paragraphs(2000), true},
        {"4 MB of short paragraphs", paragraphs(45'000), false},
        {"a word of 20,000 characters", "<p>" + std::string(20'000, 'a') + "</p>", true},
        {"a word of 200,000 characters", "<p>" + std::string(200'000, 'a') + "</p>", false},
        // Inline markup and entities do not break a word, nor do spaces Qt drops after a
        // comment, nor a reference Qt does not read as one, nor a space inside <nobr>.
        {"a word of 200,000 in pieces", "<p>" + Repeat(std::string(1000, 'a') + "<b>a</b>&nbsp;", 200), false},
        {"a word of 200,000 around comments", Repeat(std::string(1000, 'a') + "<!-- --> ", 200), false},
        {"a word of 200,000 with unended references", Repeat(std::string(1000, 'a') + "&#32", 200), false},
        {"a paragraph of 300,000 in nobr", "<nobr>" + Repeat("abcdefg ", 37'000) + "</nobr>", false},
        {"a paragraph of 200,000", "<p>" + Repeat("abcdefg ", 25'000) + "</p>", true},
        {"a paragraph of 1,000,000", "<p>" + Repeat("abcdefg ", 125'000) + "</p>", false},
        {"30,000 lines of a preformatted text", "<pre>" + Repeat("\n", 30'000) + "</pre>", false},
        {"30,000 line feeds a style sheet may keep", Repeat("\n", 30'000), false},
        {"30,000 paragraph separators", Repeat("\xE2\x80\xA9", 30'000), false},
        {"30,000 of them as references", Repeat("&#8233; &#x2029; &#xfdd0;", 10'000), false},
        {"100 KB of text", paragraphs(1100), true},
        {"the same in four tables", nested(4, paragraphs(1100)), false},
        // Qt took 6 s over 5,000 images in one paragraph, and a second over 9,000 stacked marks.
        {"5,000 images in a paragraph", Repeat("<img src=a> ", 5'000), false},
        {"5,000 images in paragraphs", Repeat("<p><img src=a>", 5'000), true},
        {"9,000 stacked marks", "<p>a" + Repeat("\xCC\x81", 9'000), false},
        {"200,000 characters beyond ASCII", "<p>" + Repeat("\xE0\xA4\x95\xE0\xA4\xBE ", 100'000), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Fits(c.Page), c.Fits) << c.Name;
}

// A table has its rows times its widest row's columns of cells, spans included; lengths
// count by their size, and one that is no finite number (Qt's layout never ends over a
// cell padding of "nan", nor over thirty million pixels) refuses the page, as does a
// character reference where Qt could read a name or a number from it.
TEST(PageCost, TableCellsAndLengthsCountByTheirSize)
{
    struct TCase {
        const char* Name;
        std::string Page;
        bool Fits;
    };
    const TCase cases[] = {
        {"a row of 20,000 columns over 20 rows", "<table><tr><td colspan=20000>x" + Repeat("<tr><td>y", 20), false},
        {"a row of 200 columns over 20 rows", "<table><tr><td colspan=200>x" + Repeat("<tr><td>y", 20), true},
        // Qt keeps a span when a later one is no number it reads, and took 12 s over this.
        {"a row of 20,000 columns spanned twice", "<table><tr><td colspan=20000 colspan=x>x" + Repeat("<tr><td>y", 20),
         false},
        {"a cell padding of nan", "<table cellpadding=nan><tr><td>x</table>", false},
        {"a cell spacing of inf", "<table cellspacing=' +INF '><tr><td>x</table>", false},
        {"a cell padding of 1e308", "<table cellpadding=\"1e308\"><tr><td>x</table>", false},
        {"a cell padding of 5e7", "<table cellpadding=5e7><tr><td>x</table>", false},
        {"ten images 10,000,000 high", Repeat("<img src=a height=10000000><br>", 10), false},
        {"a table 1e9% wide", "<table width='1e9%'><tr><td>x</table>", false},
        {"a cell padding spelt by a reference", "<table cellpadding=&#49;e9><tr><td>x</table>", false},
        {"a table spelt by references", Repeat("<t&#97;ble><tr><td>", 30), false},
        {"an attribute name spelt by a reference", "<p st&#121;le=\"font-size:9px\">x", false},
        {"common lengths",
         "<table width=\"100%\" border=1 cellpadding=4 cellspacing=0><tr><td width=200>x" +
             Repeat("<img src=a width=1920 height=1080>", 20) + "</table><hr width=\"50%\">",
         true},
        {"lengths Qt does not read", "<table cellpadding=4px width=auto><tr><td>x</table>", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Fits(c.Page), c.Fits) << c.Name;
}

// Style sheets are not applied: their elements and attributes are renamed in place, however
// their names are written; nothing else changes.
TEST(PageCost, StyleSheetsAreRenamedOutOfUse)
{
    struct TCase {
        std::string Page;
        std::string Shown;
    };
    const TCase cases[] = {
        {"<style>p { padding: 1e8px }</style><p>x", "<title>p { padding: 1e8px }</title><p>x"},
        {"<STYLE type=text/css>a{}</Style >", "<title type=text/css>a{}</title >"},
        {"< style>a{}</ style>", "< title>a{}</ style>"},
        {"<p style=\"white-space:nowrap\" title='style'>style</p>",
         "<p nocss=\"white-space:nowrap\" title='style'>style</p>"},
        {"<p STYLE=x \"style\"='y'>", "<p nocss=x \"nocss\"='y'>"},
        {"<p class=\"style\" data-style=x stylex=y>", "<p class=\"style\" data-style=x stylex=y>"},
        {"<!-- <style> --><p title=\"<style>\">", "<!-- <style> --><p title=\"<style>\">"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HtmlPageForm(c.Page, kAll).Text, c.Shown) << c.Page;
}

// Text counts as its element lays it out: a script's only as read, a cell's in full even
// inside a script or <nobr> (the table and row Qt opens for a cell take nothing from what
// they are put into), and once an end tag's name, or an element's passed on the way, may be
// read otherwise by Qt, what was taken as hidden counts as shown.
TEST(PageCost, TextCountsAsItsElementLaysItOut)
{
    const std::string text = Repeat("abcdefg ", 125'000); // a paragraph of 1,000,000
    const std::string words = Repeat("abcdefg ", 12'500);  // of 100,000
    EXPECT_TRUE(Fits("<script>" + text + "</script>"));
    EXPECT_FALSE(Fits("<script></script>" + text));
    EXPECT_FALSE(Fits("<script><td>" + text));
    EXPECT_FALSE(Fits("<nobr>" + words));
    EXPECT_TRUE(Fits("<nobr><td>" + words));
    EXPECT_FALSE(Fits("<script></scr\xC3\xA9>" + text));
    EXPECT_FALSE(Fits("<a\xC3\xA9><script></a\xC3\xA9>" + text));
    EXPECT_FALSE(Fits("<a&nbsp;><script></a&nbsp;>" + text));
}

// A page of a few hundred bytes whose layout would take hours is past any budget, and the
// count stops there.
TEST(PageCost, CountingStopsPastTheBudget)
{
    const std::string deep = Repeat("<table><tr><td>", 40) + Repeat("</td></tr></table>", 40);
    EXPECT_GT(Cost(deep), int64_t{1} << 40);
    const int64_t cut = Cost(deep, 1000);
    EXPECT_GT(cut, 1000);
    EXPECT_LT(cut, 10'000);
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
