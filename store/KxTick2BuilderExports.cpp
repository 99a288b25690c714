// The exports of the day's trades (T13, T15) and OHLC rows (CSV), and the other commands of
// the "Trades File" and "Save" pages. The exports and the reload of the T2 file run in slices
// on the loop; each says at its end how many rows it wrote of how many it owed, and a file
// is only reported written when all of them are.
#include "store/KxTick2Builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <utility>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"
#include "store/KxTradeFiles.h"

namespace {

constexpr int32_t kTradesPerSlice = 5000;
constexpr int32_t kRowsPerSlice = 500;
constexpr int32_t kTicksPerSlice = 5000;
// Keys of a reload judged against their rows a loop tick.
constexpr int32_t kKeysPerSlice = 5000;

constexpr const char* kOHLCHeader =
    "Exch, TokenNo, Timeno, PCloseRate, OpenRate, HighRate, LowRate,LastRate, TotalQty, Trades";

// Takes out of the ticks the trades deleted from the trade table since they were written
// (each record of their key marked), noting their scrips; returns how many.
int32_t LeaveOutDeletedTrades(TTradeTable& trades, TMemoryStream& ticks, std::set<std::pair<char, int32_t>>& scrips)
{
    const size_t n = ticks.Size() / sizeof(TTick2);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        TTick2 t;
        std::memcpy(&t, ticks.Memory() + i * sizeof t, sizeof t);
        if (t.Kind == 'T' && trades.TradeDeleted(t.ScripNo, Tick2Get<uint32_t>(t, T2::TTotalQty))) {
            scrips.emplace(static_cast<char>(t.Exch), +t.ScripNo);
            continue;
        }
        if (kept != i)
            std::memcpy(ticks.Memory() + kept * sizeof t, &t, sizeof t);
        ++kept;
    }
    ticks.SetSize(kept * sizeof(TTick2));
    return static_cast<int32_t>(n - kept);
}

// A x 10,000 value in the shortest general decimal form.
std::string RateText(int64_t value) { return FloatToStr(static_cast<double>(value) / 10000.0); }

std::string OHLCLine(const TOHLCRowRecord& r)
{
    return Format("%c,%d,%d,%s,%s,%s,%s,%s,%u,%d", r.Exch, r.Scrip, r.Time, RateText(r.PCloseRate).c_str(),
                  RateText(r.OpenRate).c_str(), RateText(r.HighRate).c_str(), RateText(r.LowRate).c_str(),
                  RateText(r.LastRate).c_str(), r.TotalQty, r.Trades);
}

} // namespace

std::string TFormTick2Builder::DayFile(const std::string& fileName) const { return VolumePath(FFolder + fileName); }

bool TFormTick2Builder::JobRefused(const char* what)
{
    if (!FJob.Running())
        return false;
    FrameMemo.AddTimedLine(std::string(what) + (FJobWhat == kReloadJob ? ": a reload from the T2 file is running"
                                                                         : ": another export is running"));
    return true;
}

bool TFormTick2Builder::StartJob(const char* what, int32_t expected, TSlicedJob::TSlice slice, TSlicedJob::TDone done)
{
    if (JobRefused(what))
        return false;
    FJobWhat = what;
    ProgressMax = expected;
    ProgressPosition = 0;
    ButtonExportOHLCEnabled = false;
    ButtonStopEnabled = true;
    return FJob.Start(std::move(slice), [this, done = std::move(done)](bool stopped) {
        EndJob();
        done(stopped);
    });
}

void TFormTick2Builder::EndJob()
{
    ButtonExportOHLCEnabled = true;
    ButtonStopEnabled = false;
    ProgressPosition = 0;
}

// ---- Trade files ----

void TFormTick2Builder::ExportTrades(const std::string& type)
{
    const bool withOI = type == "T15";
    if (!withOI && type != "T13") {
        ShowMessage("Unsupported FileType: " + type);
        return;
    }
    const std::string base = FormatDateTime("yyyymmdd", Now());
    const int32_t count = TradeTable.RecordCount();
    if (count <= 0) {
        ShowMessage("Cannot export as Trades file is empty! : " + DayFile(base));
        return;
    }
    struct TExport {
        TExport(const std::string& prefix, const std::string& suffix)
            : Files(prefix, suffix, TExchangeFiles::TMode::Replace, true)
        {
        }
        // Written beside their targets, which they replace only when the export is whole.
        TExchangeFiles Files;
        int32_t Next = 1, Written = 0, Marked = 0;
        std::string Failure;
    };
    auto job = std::make_shared<TExport>(DayFile(base), "." + type);
    auto slice = [this, job, count, withOI] {
        for (int32_t n = 0; n < kTradesPerSlice && job->Next <= count; ++n) {
            char exch = ' ', flag = ' ';
            int32_t scrip = 0, time = 0, oi = 0;
            int64_t rate = 0;
            uint32_t qty = 0;
            bool marked = false;
            if (!TradeTable.ReadTradeByRecNo(job->Next, exch, scrip, time, flag, rate, qty, oi, &marked)) {
                job->Failure = Format("failed at record %d of %d", job->Next, count);
                return true;
            }
            ++job->Next;
            // A trade marked deleted is a bad trade: it stays out of every export.
            if (marked) {
                ++job->Marked;
                continue;
            }
            try {
                if (withOI)
                    job->Files.Append(ExchangeFileSlot(exch), T15FromTrade(scrip, time, rate, qty, oi, flag));
                else
                    job->Files.Append(ExchangeFileSlot(exch), T13FromTrade(scrip, time, rate, qty, flag));
            } catch (const ETradeFileError& e) {
                job->Failure = Format("failed at record %d of %d: %s", job->Next - 1, count, e.what());
                return true;
            }
            ++job->Written;
        }
        ProgressPosition = job->Next - 1;
        return job->Next > count;
    };
    auto done = [this, job, count, base, type](bool stopped) {
        const int32_t read = job->Next - 1;
        const std::string title = "Trades file to " + type;
        if (stopped || !job->Failure.empty()) {
            const std::string text =
                stopped ? Format("%s stopped after %d of %d records; no file written", title.c_str(), read, count)
                        : Format("%s %s; no file written", title.c_str(), job->Failure.c_str());
            FrameMemo.AddTimedLine(text);
            ShowMessage(text);
            return;
        }
        try {
            job->Files.Commit();
        } catch (const ETradeFileError& e) {
            const std::string text = title + " failed: " + e.what();
            FrameMemo.AddTimedLine(text);
            ShowMessage(text);
            return;
        }
        FrameMemo.AddTimedLine(Format("%s: %d of %d trades written (%d marked deleted left out)", title.c_str(),
                                      job->Written, count - job->Marked, job->Marked));
        ShowMessage("Trades File exported successfully");
    };
    StartJob("Trades file export", count, std::move(slice), std::move(done));
}

void TFormTick2Builder::ButtonExportT15Click()
{
    if (CheckBoxUpdateOIFromOHLC)
        UpdateTradeOIFromOHLC();
    ExportTrades("T15");
}

void TFormTick2Builder::UpdateTradeOIFromOHLC()
{
    const int32_t count = OHLCTable.RecordCount();
    TOHLCRowRecord row;
    for (int32_t r = 1; r <= count && OHLCTable.ReadRowByRecNo(r, row); ++r)
        TradeTable.SetTradeOI(row.Exch, row.Scrip, row.TotalQty, row.OpenInt);
}

// ---- The OHLC file ----

void TFormTick2Builder::ExportOHLC()
{
    if (JobRefused("Export OHLC to CSV"))
        return;
    const int32_t count = OHLCTable.RecordCount();
    // Today's file, opened at its end: a second export of the day appends to it.
    FrameDumpCSV.CloseFile();
    const int32_t errors = FrameDumpCSV.WriteErrors;
    FrameDumpCSV.WriteLine(kOHLCHeader);
    struct TExport {
        int32_t Next = 1, Written = 0;
        std::string Failure;
    };
    auto job = std::make_shared<TExport>();
    if (FrameDumpCSV.WriteErrors != errors)
        job->Failure = FrameDumpCSV.LastError;
    const int64_t started = CurrentClock().SteadyMs();
    auto slice = [this, job, count, errors] {
        if (!job->Failure.empty())
            return true;
        for (int32_t n = 0; n < kRowsPerSlice && job->Next <= count; ++n) {
            TOHLCRowRecord row;
            if (!OHLCTable.ReadRowByRecNo(job->Next, row)) {
                job->Failure = "row unreadable";
                return true;
            }
            if (job->Next == 1)
                FrameMemo.AddLine(Format("Exporting OHLC for %d scrips. Please wait...", count));
            FrameDumpCSV.WriteLine(OHLCLine(row));
            if (FrameDumpCSV.WriteErrors != errors) {
                job->Failure = FrameDumpCSV.LastError;
                return true;
            }
            ++job->Written;
            ++job->Next;
        }
        ProgressPosition = job->Written;
        return job->Next > count;
    };
    auto done = [this, job, count, started](bool stopped) {
        FrameDumpCSV.CloseFile();
        if (!job->Failure.empty()) {
            const std::string text =
                Format("OHLC export failed at row %d of %d: %s", job->Written + 1, count, job->Failure.c_str());
            FrameMemo.AddLine(text);
            ShowMessage(text);
        } else if (stopped) {
            FrameMemo.AddLine(Format("OHLC export stopped: %d of %d rows written", job->Written, count));
        } else if (job->Written > 0) {
            FrameMemo.AddLine("OHLC exported successfully!!");
            FrameMemo.AddLine(Format("Time taken: %lld sec",
                                     static_cast<long long>((CurrentClock().SteadyMs() - started) / 1000)));
        } else {
            FrameMemo.AddLine("OHLC not exported.");
        }
    };
    StartJob("Export OHLC to CSV", count, std::move(slice), std::move(done));
}

// ---- Maintenance ----

void TFormTick2Builder::UpdateTradesFromT2File()
{
    const std::string name = DayFile(FormatDateTime("yyyymmdd", Now()) + ".t2");
    // A pipe in its place is refused, never waited on.
    std::string error;
    const int fd = OpenFileToRead(name, error);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const std::string text =
            "Update Trades from T2 file: " + (fd < 0 ? error : name + ": " + std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        FrameMemo.AddTimedLine(text);
        ShowMessage(text);
        return;
    }
    // What is there now; ticks that arrive meanwhile are appended after it and not read.
    const int64_t records = st.st_size / static_cast<int64_t>(sizeof(TTick2));
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(records, INT32_MAX));
    struct TReload {
        int Fd;
        int32_t Next = 0;
        bool Failed = false;
        // Deleted trades left out, and their scrips, whose rows are rebuilt at the end.
        int32_t LeftOut = 0;
        std::set<std::pair<char, int32_t>> Deleted;
        // Records stored as newer than their rows, once every record was read.
        int32_t Changed = 0;
        TMemoryStream Ticks;
        ~TReload() { ::close(Fd); }
    };
    auto job = std::make_shared<TReload>();
    job->Fd = fd;
    // A step that fails is said in the memo; the job goes on to its end.
    const auto logged = [this](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            FrameMemo.AddTimedLine(std::string("Update Trades from T2 file: ") + e.what());
        }
    };
    auto slice = [this, job, count, logged] {
        const int32_t n = std::min(kTicksPerSlice, count - job->Next);
        if (n <= 0) {
            // Every record read: the keys are judged against their rows a slice at a time.
            bool judged = true;
            if (ReloadTarget)
                logged([&] { judged = ReloadTarget->JudgeReloaded(kKeysPerSlice, job->Changed); });
            return judged;
        }
        const size_t bytes = static_cast<size_t>(n) * sizeof(TTick2);
        job->Ticks.Clear();
        job->Ticks.SetSize(bytes);
        const uint64_t at = static_cast<uint64_t>(job->Next) * sizeof(TTick2);
        if (ReadAllAt(job->Fd, job->Ticks.Memory(), bytes, at) != static_cast<ssize_t>(bytes)) {
            job->Failed = true;
            return true;
        }
        // A deletion stands: the trade is neither stored, sent nor applied again.
        job->LeftOut += LeaveOutDeletedTrades(TradeTable, job->Ticks, job->Deleted);
        if (ReloadTarget) {
            FReloading = true;
            logged([&] { ReloadTarget->ReloadTicks(job->Ticks); });
            FReloading = false;
        }
        job->Next += n;
        ProgressPosition = job->Next;
        return false;
    };
    auto done = [this, job, count, logged](bool stopped) {
        logged([&] {
            if (ReloadTarget)
                ReloadTarget->EndReload();
        });
        // The day records read back may have set those rows' opens again: the rows are their
        // live trades' once more.
        logged([&] {
            for (const auto& [exch, scrip] : job->Deleted)
                OHLCTable.RebuildRow(exch, scrip);
        });
        std::string line = Format("Update Trades from T2 file: %d of %d records %s", job->Next, count,
                                  job->Failed ? "read, then the file could not be read"
                                  : stopped   ? "read, then stopped"
                                              : "read and applied");
        if (job->LeftOut > 0)
            line += Format(", %d deleted trades left deleted", job->LeftOut);
        if (job->Changed > 0)
            line += Format(", changed records sent: %d", job->Changed);
        FrameMemo.AddTimedLine(line);
    };
    // What the store numbers once the file's length is taken is newer than the file.
    if (StartJob(kReloadJob, count, std::move(slice), std::move(done)) && ReloadTarget)
        ReloadTarget->BeginReload();
}

void TFormTick2Builder::CreateOpenFromTradesFile()
{
    const int32_t count = OHLCTable.RecordCount();
    TOHLCRowRecord row;
    for (int32_t r = 1; r <= count && OHLCTable.ReadRowByRecNo(r, row); ++r) {
        TTradeHistoryRecord last{};
        last.TimeNo = INT32_MIN; // untouched: the scrip has no trade
        TradeTable.GetLastTrade(row.Scrip, last);
        if (last.TimeNo == INT32_MIN || TableRate(last.Rate) == row.OpenRate)
            continue;
        FrameMemo.AddLine(Format("E: %c T: %d O: %s", row.Exch, row.Scrip, RateText(row.OpenRate).c_str()));
    }
}
