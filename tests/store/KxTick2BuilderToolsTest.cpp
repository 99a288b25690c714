// The Tick2 builder's operator tools: the trade and OHLC exports, the reload of the T2 file,
// the listing of opens and the deletions of the "Trades File" page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/KxUtilsDate.h"
#include "store/KxTick2Builder.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestPipe.h"
#include "tests/store/KxStoreChain.h"

namespace {

std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BuilderTools : public ::testing::Test {
protected:
    TFormTick2Builder& B() { return *Chain.Builder; }
    // Runs the builder's job to its end, as the loop would.
    void RunJob()
    {
        for (int i = 0; i < 1000 && B().Job().Running(); ++i)
            dynamic_cast<ManualTimer&>(B().Job().SliceTimer()).Fire();
        ASSERT_FALSE(B().Job().Running());
    }
    std::string Day(const std::string& name) { return Chain.DayFolder() + name; }
    std::vector<uint32_t> Quantities(int32_t scrip)
    {
        TMemoryStream s;
        const int32_t n = B().TradeTable.ReadTradeHistory(' ', scrip, 0, s, false);
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < n; ++i) {
            TTradeHistoryRecord r;
            std::memcpy(&r, s.Memory() + static_cast<size_t>(i) * sizeof r, sizeof r);
            out.push_back(r.TotalQty);
        }
        return out;
    }
    TOHLCRowRecord Row(int32_t scrip)
    {
        bool found = false;
        TOHLCRowRecord row;
        B().OHLCTable.GetRow(' ', scrip, found, row);
        EXPECT_TRUE(found);
        return row;
    }

    TStoreChain Chain;
    TScriptedDialogs Dialogs;
};

#pragma pack(push, 1)
struct T13 {
    int32_t Token, Time;
    float Rate;
    uint32_t Qty;
    char Flag;
};
struct T15 {
    int32_t Token, Time;
    float Rate;
    uint32_t Qty;
    int32_t OI;
    char Flag;
};
#pragma pack(pop)

template <typename R>
std::vector<R> RecordsIn(const std::string& bytes)
{
    std::vector<R> out(bytes.size() / sizeof(R));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(R));
    EXPECT_EQ(bytes.size() % sizeof(R), 0u);
    return out;
}

// The same records in the same order, each told when not.
testing::AssertionResult SameTicks(const std::vector<TTick2>& got, const std::vector<TTick2>& want)
{
    if (got.size() != want.size())
        return testing::AssertionFailure() << got.size() << " records instead of " << want.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (std::memcmp(&got[i], &want[i], sizeof(TTick2)) != 0)
            return testing::AssertionFailure() << Tick2ToText(got[i]) << " instead of " << Tick2ToText(want[i]);
    return testing::AssertionSuccess();
}

} // namespace

TEST_F(BuilderTools, TradeFilesPerExchangeWithoutDeletedTrades)
{
    Chain.Process({Trade(7, At(10, 0, 0), 101, 10), Trade(7, At(10, 0, 1), 100.5f, 20), Trade(8, At(10, 0, 0), 50, 5, 'T', 'B'),
                   Trade(9, At(10, 0, 0), 60, 6, 'T', 'U'), Trade(10, At(10, 0, 0), 70, 7, 'T', 'I')});
    ASSERT_TRUE(B().TradeTable.DeleteTradeByKey('N', 7, 10));

    B().ExportTrades("T13");
    RunJob();
    const auto n = RecordsIn<T13>(ReadFile(Day("20240315N.T13")));
    ASSERT_EQ(n.size(), 1u) << "the trade marked deleted is left out";
    EXPECT_EQ(n[0].Token, 7);
    EXPECT_EQ(n[0].Time, At(10, 0, 1));
    EXPECT_FLOAT_EQ(n[0].Rate, 100.5f);
    EXPECT_EQ(n[0].Qty, 20u);
    EXPECT_EQ(n[0].Flag, 'T');
    EXPECT_EQ(RecordsIn<T13>(ReadFile(Day("20240315B.T13"))).size(), 1u);
    EXPECT_EQ(RecordsIn<T13>(ReadFile(Day("20240315UN.T13"))).size(), 1u);
    EXPECT_EQ(RecordsIn<T13>(ReadFile(Day("20240315R.T13"))).size(), 1u) << "any other letter";
    EXPECT_EQ(Dialogs.Texts.back(), "Trades File exported successfully");
    EXPECT_NE(B().FrameMemo.Lines().back().find("4 of 4 trades written (1 marked deleted left out)"), std::string::npos);

    // T15 after taking each row's open interest into its last trade.
    Chain.Process({[] {
        TTick2 oi = MakeTick('N', 7, 'I', At(10, 1, 0));
        Tick2Set<int32_t>(oi, T2::IOI, 4321);
        return oi;
    }()});
    B().CheckBoxUpdateOIFromOHLC = true;
    B().ButtonExportT15Click();
    RunJob();
    const auto n15 = RecordsIn<T15>(ReadFile(Day("20240315N.T15")));
    ASSERT_EQ(n15.size(), 1u);
    EXPECT_EQ(n15[0].OI, 4321);
    EXPECT_EQ(n15[0].Flag, 'T');
}

TEST_F(BuilderTools, TradeExportsThatDoNotFinishSaySo)
{
    B().ExportTrades("T14");
    EXPECT_EQ(Dialogs.Texts.back(), "Unsupported FileType: T14");
    B().ExportTrades("T13");
    EXPECT_EQ(Dialogs.Texts.back().rfind("Cannot export as Trades file is empty! : ", 0), 0u);
    EXPECT_FALSE(B().Job().Running());

    Chain.Process({Trade(7, At(10, 0, 0), 100, 10)});
    B().ExportTrades("T13");
    EXPECT_TRUE(B().ButtonStopEnabled);
    B().ButtonStopClick();
    EXPECT_EQ(Dialogs.Texts.back(), "Trades file to T13 stopped after 0 of 1 records; no file written");
    EXPECT_FALSE(std::filesystem::exists(Day("20240315N.T13")));
    EXPECT_FALSE(B().ButtonStopEnabled);

    // A file that cannot be replaced is a failure, never a success.
    std::filesystem::create_directories(Day("20240315N.T13/x"));
    B().ExportTrades("T13");
    RunJob();
    EXPECT_EQ(Dialogs.Texts.back().rfind("Trades file to T13 failed", 0), 0u) << Dialogs.Texts.back();
    EXPECT_NE(Dialogs.Texts.back().find(Day("20240315N.T13: a directory, not a regular file")), std::string::npos)
        << Dialogs.Texts.back();
    for (const auto& e : std::filesystem::directory_iterator(Day("")))
        EXPECT_NE(e.path().filename().string().rfind("20240315N.T13.", 0), 0u) << e.path() << ": nothing is left beside it";
}

TEST_F(BuilderTools, OHLCFileLinesAndItsEnds)
{
    const std::string file = Day("OHLC_240315.csv");
    B().ExportOHLC();
    RunJob();
    EXPECT_EQ(B().FrameMemo.Lines().back(), "OHLC not exported.");

    Chain.Process({DayRange(7, At(9, 15, 0), 100.5f, 102.25f, 99), Trade(7, At(10, 0, 0), 101, 10),
                   Trade(8, At(10, 0, 0), 50, 5, 'T', 'B')});
    B().ButtonExportOHLCClick();
    EXPECT_FALSE(B().ButtonExportOHLCEnabled);
    RunJob();
    EXPECT_TRUE(B().ButtonExportOHLCEnabled);
    const std::string header =
        "Exch, TokenNo, Timeno, PCloseRate, OpenRate, HighRate, LowRate,LastRate, TotalQty, Trades\r\n";
    EXPECT_EQ(ReadFile(file), header + header + "N,7," + std::to_string(At(10, 0, 0)) + ",0,100.5,102.25,99,101,10,1\r\n" +
                                  "B,8," + std::to_string(At(10, 0, 0)) + ",0,0,0,0,50,5,1\r\n");
    const auto& lines = B().FrameMemo.Lines();
    EXPECT_EQ(lines[lines.size() - 3], "Exporting OHLC for 2 scrips. Please wait...");
    EXPECT_EQ(lines[lines.size() - 2], "OHLC exported successfully!!");
    EXPECT_EQ(lines.back(), "Time taken: 0 sec");

    B().ExportOHLC();
    B().ButtonUpdateTradesFromT2Click();
    const std::string refused = B().FrameMemo.Lines().back();
    EXPECT_EQ(refused.substr(refused.find("Update")), "Update Trades from T2 file: another export is running");
    B().ButtonStopClick();
    EXPECT_EQ(B().FrameMemo.Lines().back(), "OHLC export stopped: 0 of 2 rows written");
}

TEST_F(BuilderTools, ReloadOfTheT2FileDoesNotWriteItAgain)
{
    Chain.Process({Trade(7, At(10, 0, 0), 100, 10), Trade(7, At(10, 0, 1), 101, 20), Trade(8, At(10, 0, 0), 50, 5)});
    const std::string t2 = Day("20240315.t2");
    B().FrameDumpT2.CloseFile();
    const auto size = std::filesystem::file_size(t2);
    ASSERT_EQ(size, 3 * sizeof(TTick2));

    // The day's tables lost; the T2 file is what is left of the day.
    Chain.Close();
    for (const char* table : {"RTData.dbf", "TradesV3.dbf", "OHLCV6.dbf"})
        std::filesystem::remove(Day(table));
    Chain.Open();
    B().ReloadTarget = Chain.KeyData.get();
    B().ButtonUpdateTradesFromT2Click();
    // Pressed again, or an export asked, while it runs: the refusal says the reload runs.
    B().ButtonUpdateTradesFromT2Click();
    EXPECT_TRUE(B().FrameMemo.Lines().back().ends_with(" Update Trades from T2 file: a reload from the T2 file is running"))
        << B().FrameMemo.Lines().back();
    B().ExportOHLC();
    EXPECT_TRUE(B().FrameMemo.Lines().back().ends_with(" Export OHLC to CSV: a reload from the T2 file is running"))
        << B().FrameMemo.Lines().back();
    RunJob();
    // Every trade is applied; the day table and the clients get each key's last record.
    EXPECT_EQ(Quantities(7), (std::vector<uint32_t>{10, 20}));
    const std::vector<TTick2> stored = Chain.MemRecords();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(Tick2Get<uint32_t>(stored[0], T2::TTotalQty), 20u);
    EXPECT_EQ(Tick2Get<uint32_t>(stored[1], T2::TTotalQty), 5u);
    B().FrameDumpT2.CloseFile();
    EXPECT_EQ(std::filesystem::file_size(t2), size) << "not appended again";
    EXPECT_EQ(B().FrameMemo.Lines().back().substr(B().FrameMemo.Lines().back().find("Update")),
              "Update Trades from T2 file: 3 of 3 records read and applied, changed records sent: 2");

    // Live ticks after the reload are written as before.
    Chain.Process({Trade(7, At(10, 0, 2), 102, 30)});
    B().FrameDumpT2.CloseFile();
    EXPECT_EQ(std::filesystem::file_size(t2), size + sizeof(TTick2));
}

TEST_F(BuilderTools, ReloadLeavesDeletedTradesDeleted)
{
    // A day record's open, high and low trades (quantities 1, 9 and 8) among the trades.
    B().MakeHighLowRecords = true;
    Chain.Process({Trade(7, At(10, 0, 0), 100, 10), DayRange(7, At(10, 0, 0), 100, 104, 99),
                   Trade(7, At(10, 0, 1), 101, 20), Trade(7, At(10, 0, 2), 104, 30), Trade(7, At(10, 0, 3), 102, 40),
                   Trade(8, At(10, 0, 0), 50, 5)});
    // A client's correction takes the open trade, the operator's range the last two trades,
    // a client's deletion the one before.
    TMemoryStream correction;
    const TTradeDeleteKey open{'N', 7, 1};
    correction.Write(&open, sizeof open);
    correction.SetPosition(0);
    B().DeleteTradeKeys(correction);
    EXPECT_EQ(B().DeleteScripTrades({'N', 7, At(10, 0, 2), At(10, 0, 3)}), 2);
    B().DeleteTrade(Trade(7, 0, 0, 20));
    const std::vector<uint32_t> live = {8, 9, 10};
    ASSERT_EQ(Quantities(7), live);
    const TOHLCRowRecord rebuilt = Row(7);
    ASSERT_EQ(+rebuilt.TotalQty, 10u);
    ASSERT_EQ(+rebuilt.OpenRate, 1'000'000) << "the open trade gone, the day's open stays";

    B().PendingTicks.Clear();
    B().ReloadTarget = Chain.KeyData.get();
    // The day table's trade of scrip 7 (40) is deleted: the scrip's last live trade from the
    // exchange (10) takes its place, once, and a reload after that sends nothing.
    for (const uint32_t expected : {10u, 0u}) {
        const int32_t before = Chain.Mem->CurrentSeqNo;
        B().ButtonUpdateTradesFromT2Click();
        RunJob();

        EXPECT_EQ(Quantities(7), live) << "the deleted trades stay deleted";
        const TOHLCRowRecord row = Row(7);
        EXPECT_EQ(std::memcmp(&row, &rebuilt, sizeof row), 0) << "the row stays its live trades' (total "
                                                               << row.TotalQty << ", trades " << row.Trades << ")";
        TMemoryStream numbered;
        int32_t from = before + 1;
        Chain.Mem->ReadFromSeqNo(from, numbered, 1 << 20, 0);
        const std::vector<TTick2> sent = TicksOf(std::string(numbered.View()));
        ASSERT_EQ(sent.size(), expected ? 1u : 0u);
        if (expected) {
            EXPECT_EQ(Tick2Get<uint32_t>(sent[0], T2::TTotalQty), expected);
        }
        EXPECT_EQ(B().PendingTicks.Size(), 0) << "the built trades went out when they were made";
    }
    EXPECT_EQ(B().FrameMemo.Lines().back().substr(B().FrameMemo.Lines().back().find("Update")),
              "Update Trades from T2 file: 9 of 9 records read and applied, 4 deleted trades left deleted");
}

// The T2 file holds a high trade at the number of a trade that came after it, late: read
// back, the high trade stays out and the real trade keeps its row.
TEST_F(BuilderTools, ReloadNeverPutsABuiltTradeOverARealOne)
{
    B().MakeHighLowRecords = true;
    Chain.Process({Trade(7, At(10, 0, 0), 100, 1), Trade(7, At(10, 0, 1), 101, 2), Trade(7, At(10, 0, 2), 100.5f, 3),
                   Trade(7, At(10, 0, 4), 100.2f, 5), DayRange(7, At(10, 0, 4), 100, 105, 95)});
    Chain.Process({Trade(7, At(10, 0, 3), 100.3f, 4)});
    ASSERT_EQ(Quantities(7), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    TMemoryStream before;
    B().TradeTable.ReadTradeHistory(' ', 7, 0, before, true);

    B().ReloadTarget = Chain.KeyData.get();
    B().ButtonUpdateTradesFromT2Click();
    RunJob();
    TMemoryStream after;
    B().TradeTable.ReadTradeHistory(' ', 7, 0, after, true);
    EXPECT_EQ(after.View(), before.View());
}

// A named pipe in the T2 file's place is refused at once, never waited on.
TEST_F(BuilderTools, ReloadRefusesAPipeAtTheT2File)
{
    std::filesystem::create_directories(Chain.DayFolder());
    const TTestPipe pipe(Day("20240315.t2"));
    ASSERT_TRUE(pipe.Made());
    B().ReloadTarget = Chain.KeyData.get();
    B().ButtonUpdateTradesFromT2Click();
    EXPECT_FALSE(B().Job().Running());
    ASSERT_FALSE(Dialogs.Texts.empty());
    EXPECT_EQ(Dialogs.Texts.back(),
              "Update Trades from T2 file: " + Day("20240315.t2") + ": a named pipe, not a regular file");
    EXPECT_FALSE(pipe.Opened());
}

// A row is written before the T2 file's batch, so it is never older than the file's last
// record of its key. Where the file lacks a later record (its saving off, a failed write, a
// record "Update All" stored unchanged), the reload leaves the row as it is and sends nothing.
TEST_F(BuilderTools, ReloadNeverTakesARowBackToAnOlderRecord)
{
    Chain.Process({BestPrices(7, At(10, 0, 0), 100, 101), Trade(7, At(10, 0, 0), 100, 10),
                   DayRange(7, At(10, 0, 0), 100, 101, 99), BestPrices(8, At(10, 0, 0), 50, 51)});
    B().FrameDumpT2.CheckBoxSave = false;
    // A later quote, the same trade number at a new price, a wider range.
    Chain.Process({BestPrices(7, At(10, 0, 5), 100.5f, 101.5f), Trade(7, At(10, 0, 5), 100.5f, 10),
                   DayRange(7, At(10, 0, 5), 100, 102, 99)});
    B().FrameDumpT2.CheckBoxSave = true;
    Chain.KeyData->CheckBoxUpdateAll = true;
    ASSERT_EQ(Chain.Process({BestPrices(8, At(10, 0, 1), 50, 51, 200, 300)}), 0) << "only its quantities changed";
    Chain.KeyData->CheckBoxUpdateAll = false;
    B().FrameDumpT2.CloseFile();
    const std::vector<TTick2> stored = Chain.MemRecords();
    ASSERT_EQ(stored.size(), 4u);

    B().ReloadTarget = Chain.KeyData.get();
    B().ButtonUpdateTradesFromT2Click();
    RunJob();
    EXPECT_TRUE(SameTicks(Chain.MemRecords(), stored));
    EXPECT_EQ(B().FrameMemo.Lines().back().substr(B().FrameMemo.Lines().back().find("Update")),
              "Update Trades from T2 file: 4 of 4 records read and applied");
}

// A day the day table holds whole, with the builder's open, high and low trades and a client's
// correction, read back three times: each record is applied again (the correction over itself,
// not beside it) and none is numbered or queued, with the international rule too, where a
// trade at a new high went into the T2 file re-flagged. A record stored while a reload runs
// stays the row of its key, and a quote's prices the OHLC row's bid and offer.
class ReloadOfAWholeDay : public BuilderTools, public ::testing::WithParamInterface<bool> {};

TEST_P(ReloadOfAWholeDay, SendsNothingAgain)
{
    B().MakeHighLowRecords = true;
    B().InternationalData = B().OHLCTable.InternationalData = GetParam();
    Chain.Process({DayRange(7, At(10, 0, 0), 100, 101, 99), Trade(7, At(10, 0, 1), 100.5f, 10),
                   BestPrices(7, At(10, 0, 1), 100, 101), Trade(8, At(10, 0, 1), 50, 5)});
    Chain.Process({DayRange(7, At(10, 0, 5), 100, 103, 98), Trade(7, At(10, 0, 6), 103, 20),
                   BestPrices(7, At(10, 0, 6), 102, 103), DayRange(8, At(10, 0, 6), 50, 52, 49),
                   Trade(7, At(10, 0, 7), 102, 30), Trade(7, At(10, 0, 7), 102.5f, 30, 'C'),
                   Trade(7, At(10, 0, 8), 104, 40)});
    B().FrameDumpT2.CloseFile();
    const std::vector<TTick2> file = TicksOf(ReadFile(Day("20240315.t2")));
    const auto last = std::find_if(file.begin(), file.end(), [](const TTick2& t) {
        return t.Kind == 'T' && Tick2Get<uint32_t>(t, T2::TTotalQty) == 40;
    });
    ASSERT_NE(last, file.end());
    EXPECT_EQ(last->Flag == 'H', GetParam()) << Tick2ToText(*last);
    const std::vector<TTick2> stored = Chain.MemRecords();
    const std::vector<uint32_t> trades7 = Quantities(7), trades8 = Quantities(8);
    const TOHLCRowRecord row7 = Row(7), row8 = Row(8);
    B().PendingTicks.Clear();
    B().ReloadTarget = Chain.KeyData.get();

    for (int reload = 1; reload <= 3; ++reload) {
        SCOPED_TRACE(reload);
        B().ButtonUpdateTradesFromT2Click();
        RunJob();
        EXPECT_TRUE(SameTicks(Chain.MemRecords(), stored));
        EXPECT_EQ(B().PendingTicks.Size(), 0);
        EXPECT_EQ(Quantities(7), trades7);
        EXPECT_EQ(Quantities(8), trades8);
        const TOHLCRowRecord again7 = Row(7), again8 = Row(8);
        EXPECT_EQ(std::memcmp(&again7, &row7, sizeof row7), 0);
        EXPECT_EQ(std::memcmp(&again8, &row8, sizeof row8), 0);
    }

    // A reload that stops early has read older records of keys whose later ones it did not
    // reach: none is judged.
    TMemoryStream part;
    Append(part, BestPrices(7, At(10, 0, 1), 100, 101));
    Chain.KeyData->BeginReload();
    Chain.KeyData->ReloadTicks(part);
    Chain.KeyData->EndReload();
    EXPECT_TRUE(SameTicks(Chain.MemRecords(), stored));

    // The file's length is taken at the press; records stored before the first slice are
    // later than anything the file holds of their keys.
    B().ButtonUpdateTradesFromT2Click();
    const TTick2 prices = BestPrices(7, At(10, 0, 10), 103, 104);
    Chain.Process({Trade(8, At(10, 0, 10), 51, 6), prices});
    RunJob();
    const std::vector<TTick2> now = Chain.MemRecords();
    ASSERT_EQ(now.size(), stored.size());
    EXPECT_EQ(Tick2Get<uint32_t>(now[now.size() - 2], T2::TTotalQty), 6u);
    EXPECT_EQ(std::memcmp(&now.back(), &prices, sizeof prices), 0) << Tick2ToText(now.back());
    std::vector<uint32_t> with6 = trades8;
    with6.push_back(6);
    EXPECT_EQ(Quantities(8), with6);
    EXPECT_EQ(+Row(7).BidRate, 1'030'000) << "the file's older quotes leave the live one's prices";
    EXPECT_EQ(+Row(7).OfferRate, 1'040'000);
}

INSTANTIATE_TEST_SUITE_P(Rules, ReloadOfAWholeDay, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "International" : "Exchange"; });

TEST_F(BuilderTools, OpensThatDifferFromTheLastTrade)
{
    Chain.Process({DayRange(7, At(9, 15, 0), 100, 102, 99), Trade(7, At(10, 0, 0), 101, 10),
                   DayRange(8, At(9, 15, 0), 50, 51, 49), Trade(8, At(10, 0, 0), 50, 5),
                   DayRange(9, At(9, 15, 0), 60, 61, 59)});
    const size_t before = B().FrameMemo.Lines().size();
    B().ButtonCreateOpenClick();
    const auto& lines = B().FrameMemo.Lines();
    ASSERT_EQ(lines.size(), before + 1) << "scrip 8's open is its last rate; scrip 9 has no trade";
    EXPECT_EQ(lines.back(), "E: N T: 7 O: 100");
}

TEST_F(BuilderTools, OperatorsDeletions)
{
    Chain.Process({Trade(7, At(9, 30, 0), 100, 10), Trade(7, At(9, 45, 0), 104, 20), Trade(7, At(10, 5, 0), 101, 30),
                   Trade(8, At(9, 30, 0), 50, 5), Trade(9, At(9, 30, 0), 60, 6, 'T', 'B')});
    const TDateTime day = EncodeDate(2024, 3, 15);
    auto range = [&](TDateTime fromDay, int fromHour, TDateTime toDay, int toHour) {
        B().FromDate = fromDay;
        B().FromTime = EncodeTime(static_cast<uint16_t>(fromHour), 0, 0, 0);
        B().ToDate = toDay;
        B().ToTime = EncodeTime(static_cast<uint16_t>(toHour), 0, 0, 0);
    };

    // The checks, in their order; the first failing one is shown.
    struct Check {
        bool exch, scrips;
        const char* edit;
        const char* memo;
        TDateTime toDay;
        int fromHour;
        const char* message;
        const char* focus;
    };
    const Check checks[] = {
        {true, false, "  ", "", day, 9, "ERROR: Exch cannot be blank.", "EditExch"},
        {false, true, "", "", day, 9, "ERROR: ScripNo cannot be blank.", "MemoScripNos"},
        {false, true, "", "7\nx8\n", day, 9, "ERROR: Incorrect ScripNo.", "MemoScripNos"},
        {false, false, "N", "7", day, 9, "ERROR: Please select either Exch or Scrip(s).", "RadioExch"},
        {false, true, "", "7", day + 1, 9, "ERROR: FromDate and ToDate should be same.", "FromDate"},
        {false, true, "", "7", day, 11, "ERROR: FromTime should be less than ToTime.", "FromTime"},
    };
    for (const Check& c : checks) {
        B().RadioExch = c.exch;
        B().RadioScripNos = c.scrips;
        B().EditExch = c.edit;
        B().MemoScripNos = c.memo;
        range(day, c.fromHour, c.toDay, 10);
        Dialogs.Answer = TModalResult::mrYes;
        B().ButtonDeleteClick();
        EXPECT_EQ(Dialogs.Texts.back(), c.message);
        EXPECT_EQ(B().FocusControl, c.focus);
    }
    EXPECT_EQ(Quantities(7).size(), 3u);

    // Answered No: nothing is checked or deleted.
    Dialogs.Answer = TModalResult::mrNo;
    B().RadioScripNosClick();
    B().MemoScripNos = "7\n8\n";
    range(day, 9, day, 10);
    B().ButtonDeleteClick();
    EXPECT_EQ(Dialogs.Texts.back(), "Are you sure you want to delete record(s)?");

    // Scrips: each line's trades in the range, the rows rebuilt from their own exchange's
    // trades (the scrip deletion names none).
    Dialogs.Answer = TModalResult::mrYes;
    B().ButtonDeleteClick();
    EXPECT_EQ(Dialogs.Texts.back(), "3 records deleted.");
    EXPECT_EQ(Quantities(7), (std::vector<uint32_t>{30}));
    EXPECT_TRUE(Quantities(8).empty());
    const TOHLCRowRecord row = Row(7);
    EXPECT_EQ(row.Exch, 'N');
    EXPECT_EQ(+row.LastRate, 1'010'000);
    EXPECT_EQ(+row.TotalQty, 30u);

    B().RadioExchClick();
    EXPECT_EQ(B().FocusControl, "EditExch");
    EXPECT_TRUE(B().EditExchEnabled);
    EXPECT_FALSE(B().MemoScripNosEnabled);
    B().EditExch = "b";
    B().ButtonDeleteClick();
    EXPECT_EQ(Dialogs.Texts.back(), "1 records deleted for Exch: B");

    // One trade by its key, from three input boxes.
    Dialogs.Inputs = {"N", "7", "30"};
    B().ButtonDeleteFromTradesFileClick();
    EXPECT_EQ(Dialogs.Texts.back(), "Record deleted.");
    EXPECT_TRUE(Quantities(7).empty());
    B().ButtonDeleteFromTradesFileClick(); // cancelled: the defaults, a blank exchange and zeros
    EXPECT_EQ(Dialogs.Texts.back(), "Unable to delete the record.");
}
