// The grids with 100,000 rows: a click on a title (the sort of the table's view), the same
// through the Qt model with a screenful of cells read back, a filter, and the CSV export.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/tools/KxDBExport.h"
#include "console/tools/KxFrameViewDSetRosi.h"
#include "console/tools/KxMemTable.h"
#include "console/tools/KxSQLMemTableSort.h"
#include "tests/ui/KxUiTestApp.h"
#include "ui/tools/KxMemTableModel.h"

namespace {

constexpr int kRows = 100'000;

// A masters list: symbol, series, scrip number, price, date.
void Fill(TMemTable& t)
{
    t.DefineFields({MakeField("Symbol", TFieldType::String, 20), MakeField("Series", TFieldType::String, 4),
                    MakeField("ScripNo", TFieldType::Integer), MakeField("Price", TFieldType::Float),
                    MakeField("Listed", TFieldType::DateTime)});
    uint32_t seed = 7;
    for (int i = 0; i < kRows; ++i) {
        seed = seed * 1664525u + 1013904223u;
        t.AppendRecord({"SYM" + std::to_string(seed % 50'000), std::string(i % 3 ? "EQ" : "BE"),
                        static_cast<int64_t>(seed % 1'000'000), (seed % 100'000) / 20.0, 40000.0 + seed % 9000});
    }
}

void BM_TitleClickSort(benchmark::State& state)
{
    TMemTable t;
    Fill(t);
    const char* field = state.range(0) == 0 ? "Symbol" : "Price";
    for (auto _ : state) {
        SortDataSetOnField(t, field, false);
        benchmark::DoNotOptimize(t.RecordCount());
    }
}
BENCHMARK(BM_TitleClickSort)->Arg(0)->Arg(1)->ArgName("numeric")->Unit(benchmark::kMillisecond);

void BM_ModelSortAndFirstScreen(benchmark::State& state)
{
    UiApp();
    TMemTable t;
    Fill(t);
    TFrameViewDSetRosi frame;
    frame.SetDataSet(&t);
    TMemTableModel model(frame);
    for (auto _ : state) {
        frame.TitleClick(0, false);
        // What the view reads to draw one screen.
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < model.columnCount(); ++c) {
                benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
                benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::BackgroundRole));
            }
    }
}
BENCHMARK(BM_ModelSortAndFirstScreen)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& state)
{
    TMemTable t;
    Fill(t);
    t.SetFiltered(true);
    for (auto _ : state) {
        t.SetFilter("Symbol like '%12%' and Price > 100");
        benchmark::DoNotOptimize(t.RecordCount());
    }
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

void BM_CsvExport(benchmark::State& state)
{
    TMemTable t;
    Fill(t);
    TrDBGrid grid;
    grid.DataSet = &t;
    const std::string file = (std::filesystem::temp_directory_path() / "kx_bench_grid.csv").string();
    std::string error;
    for (auto _ : state)
        if (!ExportGridToCsv(grid, file, error))
            state.SkipWithError(error.c_str());
    std::filesystem::remove(file);
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond);

} // namespace
