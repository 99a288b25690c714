// Laying out pages in the browser's view (Qt's rich text, offscreen). Pages of each kind
// that make layout slow, as the browser takes them: HTML near its budget (as shown, its
// style sheets renamed), and 4 MiB text pages broken and cut as it shows them, each with
// its estimated cost, so that a unit's time can be read (us_per_unit). Two text pages laid out whole, for what the bound saves:
// not the same work as the rows before them (their labels say what they lay out). And the
// estimate itself over a whole 4 MiB page, which runs on the loop too.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBrowser>
#include <QTextDocument>

#include <cstdint>
#include <string>
#include <vector>

#include "console/tools/KxBrowser.h"
#include "console/tools/KxPageCost.h"
#include "tests/ui/KxUiTestApp.h"

namespace {

constexpr int64_t kAll = INT64_MAX / 2;
constexpr size_t kPage = TFormBrowser::kMaxPageBytes;

std::string Repeat(const std::string& text, size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string Paragraphs(size_t n) { return Repeat("<p>" + Repeat("wordxxxx ", 10) + "</p>\n", n); }
std::string Nested(int depth, const std::string& inner)
{
    return Repeat("<table><tr><td>", depth) + inner + Repeat("</td></tr></table>", depth);
}
std::string ShortLines() { return Repeat("a short line\n", kPage / 13); }

struct TPage {
    std::string Name;
    std::string Text;
    bool Html;
    int64_t Units;
};

TPage Html(const char* name, std::string text)
{
    THtmlPage page = HtmlPageForm(std::move(text), kAll);
    return {name, std::move(page.Text), true, page.Cost};
}

// A text page as the browser shows it.
TPage Text(const char* name, const std::string& text)
{
    TTextPage page = TextPageForm(text, TFormBrowser::kMaxLayoutCost);
    return {name, std::move(page.Text), false, page.Cost};
}

// A text page laid out whole (its lines as they are): it costs as the same text
// preformatted in HTML, where a line feed ends a paragraph too.
TPage WholeText(const char* name, std::string text)
{
    const int64_t units = HtmlPageForm("<pre>" + text + "</pre>", kAll).Cost;
    return {name, std::move(text), false, units};
}

const std::vector<TPage>& Pages()
{
    static const std::vector<TPage> pages = {
        Html("html: paragraphs at the budget", Paragraphs(2900)),
        Html("html: a word of 45,000", "<p>" + std::string(45'000, 'a') + "</p>"),
        Html("html: a paragraph of 360,000", "<p>" + Repeat("abcdefg ", 45'000) + "</p>"),
        Html("html: 19,000 preformatted lines", "<pre>" + Repeat("ab\n", 19'000) + "</pre>"),
        Html("html: text in four tables", Nested(4, Paragraphs(180))),
        Html("html: tables nested 12 deep", Nested(12, "x")),
        Html("html: 5,000 elements nested", Repeat("<div>", 5000) + "x"),
        Html("html: 500 images in a paragraph", Repeat("<img src=a> ", 500)),
        Html("html: a table of 3,000 cells", "<table>" + Repeat("<tr>" + Repeat("<td>x", 10), 300) + "</table>"),
        Html("html: a style sheet of 100,000 rules, renamed", "<style>" + Repeat(".c{color:red}", 100'000) +
                                                                   "</style>" + Paragraphs(2000)),
        Text("text: 4 MiB in one line, as shown", std::string(kPage, 'a')),
        Text("text: 4 MiB of short lines, as shown", ShortLines()),
        Text("text: 4 MiB of Devanagari and spaces, as shown", Repeat("\xE0\xA4\x95\xE0\xA4\xBE ", kPage / 7)),
        Text("text: 4 MiB of stacked marks, as shown", "a" + Repeat("\xCC\x81", kPage / 2)),
        WholeText("text whole, not the same work: one line of 100,000", std::string(100'000, 'a')),
        WholeText("text whole, not the same work: 4 MiB of short lines", ShortLines()),
    };
    return pages;
}

void BM_Layout(benchmark::State& state)
{
    UiApp();
    const TPage& page = Pages()[static_cast<size_t>(state.range(0))];
    state.SetLabel(page.Name);
    QTextBrowser view;
    view.resize(800, 600);
    view.show();
    const QString text = QString::fromStdString(page.Text);
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (page.Html)
            view.setHtml(text);
        else
            view.setPlainText(text);
        benchmark::DoNotOptimize(view.document()->size());
        view.viewport()->repaint();
        QApplication::processEvents();
        const double took = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(took);
        seconds += took;
        view.clear();
        QApplication::processEvents();
    }
    state.counters["units"] = static_cast<double>(page.Units);
    state.counters["us_per_unit"] = seconds * 1e6 / static_cast<double>(state.iterations()) /
                                    static_cast<double>(std::max<int64_t>(page.Units, 1));
}
BENCHMARK(BM_Layout)->DenseRange(0, 15)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EstimateHtml(benchmark::State& state)
{
    const std::string page = Paragraphs(kPage / 100);
    for (auto _ : state) {
        // The browser hands over its page; the copy for each run is not timed.
        state.PauseTiming();
        std::string copy = page;
        state.ResumeTiming();
        benchmark::DoNotOptimize(HtmlPageForm(std::move(copy), kAll));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_EstimateHtml)->Unit(benchmark::kMillisecond);

void BM_TextPageForm(benchmark::State& state)
{
    const std::string page(kPage, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(TextPageForm(page, TFormBrowser::kMaxLayoutCost));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_TextPageForm)->Unit(benchmark::kMillisecond);

} // namespace
