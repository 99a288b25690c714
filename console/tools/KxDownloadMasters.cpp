#include "console/tools/KxDownloadMasters.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>

#include "connections/KxTextLines.h"
#include "console/tools/KxZipUtils.h"
#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr const char* kRecordSection = "LastDownloadInfo";
constexpr const char* kSource = "DownloadMasters";
constexpr const char* kDefaultURL[3] = {
    "http://localhost/downloads/Downloadlistcsv.aspx?download=QDaily",
    "http://localhost:8080/downloads/Downloadlistcsv.aspx?download=QDaily",
    "http://127.0.0.1/downloads/Downloadlistcsv.aspx?download=QDaily",
};

std::string Drive() { return GetExeDrive(); }

TMemField Field(const char* name, TFieldType type, int32_t size, int32_t displayWidth)
{
    TMemField f = MakeField(name, type, size);
    f.DisplayWidth = displayWidth;
    return f;
}

// A response's reason for a log line; a transfer that got no response says so.
std::string ReasonText(const THttpResult& r)
{
    if (!r.Reason.empty())
        return r.Reason;
    return r.Status == 0 ? "no response" : "no reason given";
}

} // namespace

TFormDownloadMasters::TFormDownloadMasters()
    : TFormCustom("FormDownloadMasters"), FListClient(CreateHttpClient()), FFileClient(CreateHttpClient()),
      FTimerDownload(CreateTimer()), FTimerClose(CreateTimer()), FTimerRecords(CreateTimer())
{
    Caption = kCaption;
    // A window among the others: what opens after it stands above it.
    StayOnTop = false;
    FirstRun = true;
    LoadAllowedList();
    ReadSettings();
    cboServer = ReadUserInt("MasterServer", 0);
    ButtonsIdle();

    // The file name and the folder address are kept whole: they name what is fetched.
    TMemField sel = Field(kSel, TFieldType::Integer, 0, 4);
    sel.DisplayValues = "Yes;No";
    TMemField path = Field(kPath, TFieldType::String, 0, 100);
    path.Visible = false;
    Table.DefineFields({sel, Field(kFileName, TFieldType::String, 0, 35), path,
                        Field(kDateTime, TFieldType::String, 255, 20),
                        Field(kPrevDateTime, TFieldType::String, 20, 20), Field(kSize, TFieldType::Integer, 0, 10)});
    FrameViewDSetRosi.PopupModule.GridName = Name;
    FrameViewDSetRosi.SetDataSet(&Table);

    FTimerDownload->SetInterval(kDownloadInterval);
    FTimerDownload->OnTimer = [this] { TimerDownloadTimer(); };
    FTimerClose->OnTimer = [this] { TimerCloseTimer(); };
    FTimerRecords->SetInterval(kRecordSaveInterval);
    FTimerRecords->OnTimer = [this] { SaveQueuedRecords(); };
    FListClient->SetMaxBodyBytes(kMaxListBytes);
    FListClient->OnDone = [this](const THttpResult& r) { ListDone(r); };
    FFileClient->OnBegin = [this](const THttpResult& r) { FileBegin(r); };
    FFileClient->OnData = [this](int64_t received, int64_t expected) { FileData(received, expected); };
    FFileClient->OnDone = [this](const THttpResult& r) { FileDone(r); };
}

TFormDownloadMasters::~TFormDownloadMasters()
{
    FrameViewDSetRosi.SetDataSet(nullptr);
    FTimerDownload->SetEnabled(false);
    FTimerClose->SetEnabled(false);
    FListClient->Abort();
    FFileClient->Abort();
    SaveQueuedRecords();
}

// ---- Files and settings ----

std::string TFormDownloadMasters::SettingsFileName() const
{
    return VolumePath(Drive() + GetDataRootFolder() + "\\Masters\\DataFileDownloader.ini");
}

std::string TFormDownloadMasters::ListFileName() const
{
    return VolumePath(Drive() + GetAppRootFolder() + "\\Import\\DownloadDailyList.txt");
}

std::string TFormDownloadMasters::RecordFileName() const
{
    return VolumePath(Drive() + GetAppRootFolder() + "\\Import\\RTDownloadedFileList.Dat");
}

std::string TFormDownloadMasters::SaveFolder() const { return VolumePath(Drive() + Trim(FileSavePath)); }

std::string TFormDownloadMasters::MastersFolder() const
{
    return VolumePath(Drive() + GetDataRootFolder() + "\\Masters");
}

void TFormDownloadMasters::ReadSettings()
{
    const TIniFile ini(SettingsFileName());
    for (int i = 0; i < 3; ++i)
        URL[i] = ini.ReadString("DailyDownloader", "URL" + std::to_string(i + 1), kDefaultURL[i]);
    FileSavePath = ini.ReadString("ServerInfo", "FileSavePath", "\\Harnel7\\Import");
    if (!ini.ReadError().empty()) {
        Log(ini.FileName() + ": " + ini.ReadError() + "; the default addresses and folder are used");
        FileErrorToErrorLog(Name, "", ini.FileName(), ini.ReadError());
    }
}

void TFormDownloadMasters::LoadAllowedList()
{
    AllowedNames.clear();
    std::vector<std::string> lines;
    std::string error;
    const std::string file = GetExePath() + kAllowedListFile;
    UseAllowedList = ReadTextLines(file, lines, error);
    if (!UseAllowedList && errno != ENOENT) {
        // The list is there but unreadable (a pipe is never waited on): it allows nothing.
        UseAllowedList = true;
        Log(error + ": no master file is allowed");
        FileErrorToErrorLog(Name, "", file, ReasonOf(error, file));
        return;
    }
    for (const std::string& line : lines)
        if (std::string name = Trim(line); !name.empty())
            AllowedNames.push_back(std::move(name));
}

const TIniFile& TFormDownloadMasters::RecordFile()
{
    SaveQueuedRecords();
    FRecordFile.SetFileName(RecordFileName());
    return FRecordFile.Read();
}

std::string TFormDownloadMasters::RecordedDateTime(const std::string& name)
{
    return RecordFile().ReadString(kRecordSection, name, "-");
}

void TFormDownloadMasters::QueueRecord(const std::string& name, const std::string& dateTime)
{
    FQueuedRecords.emplace_back(name, dateTime);
    if (!FTimerRecords->Enabled())
        FTimerRecords->SetEnabled(true);
}

void TFormDownloadMasters::WriteRecords(const TRecords& records)
{
    FTimerRecords->SetEnabled(false);
    TRecords all = std::move(FQueuedRecords);
    FQueuedRecords.clear();
    all.insert(all.end(), records.begin(), records.end());
    if (all.empty())
        return;
    const std::string file = RecordFileName();
    try {
        CheckOrMakeFullPath(file);
        FRecordFile.SetFileName(file);
        // Not waited for on the disk: a record a power cut takes back only offers its file again.
        FRecordFile.WriteStrings(kRecordSection, all, false);
    } catch (const std::exception& e) {
        // One line: the failure says which file and why.
        Log(std::string("You don't have rights to write to the given Location: ") + e.what());
        FileErrorToErrorLog(Name, "Cannot write", file, IniFileErrorReason(e, file));
    }
}

TUnzipResult TFormDownloadMasters::RecordDownload(const std::string& name, const std::string& dateTime, bool unzip)
{
    const std::string path = SaveFolder() + "/" + name;
    if (unzip && SameText(ExtractFileExt(name), ".zip") && FileSizeByName(path) >= 0) {
        const TUnzipResult extracted = UnzipToDriveRoot(path, &FrameMemo, MastersFolder());
        std::remove(path.c_str()); // a refused or failed archive goes too; a further pass fetches it afresh
        if (extracted != TUnzipResult::Done) {
            Log("Error in zip file " + path);
            return extracted;
        }
    }
    if (unzip && SameText(name, std::string("lastmessage_") + kApplicationTitle + ".htm") && OnOpenFile)
        OnOpenFile(path);
    QueueRecord(name, dateTime);
    return TUnzipResult::Done;
}

// ---- The grid table ----

TMasterRow TFormDownloadMasters::Row(int32_t row) const
{
    auto text = [&](const char* field) { return Table.DisplayText(row, field); };
    auto number = [&](const char* field) {
        return static_cast<int32_t>(FieldValueNumber(Table.Cell(row, FieldNo(field))));
    };
    return {number(kSel), text(kFileName), text(kPath), text(kDateTime), text(kPrevDateTime), number(kSize)};
}

void TFormDownloadMasters::AppendRows(const std::vector<TMasterRow>& rows)
{
    AddRows(rows);
    ShowRows();
}

void TFormDownloadMasters::AddRows(const std::vector<TMasterRow>& rows)
{
    {
        const TMemTableUpdate update(Table);
        Table.Reserve(RowCount() + static_cast<int32_t>(rows.size()));
        for (const TMasterRow& r : rows) {
            // In the fields' present order.
            std::vector<TFieldValue> values(static_cast<size_t>(Table.FieldCount()));
            auto put = [&](const char* field, TFieldValue v) {
                values[static_cast<size_t>(FieldNo(field))] = std::move(v);
            };
            put(kSel, int64_t{r.Sel});
            put(kFileName, r.FileName);
            put(kPath, r.Path);
            put(kDateTime, r.DateTime);
            put(kPrevDateTime, r.PrevDateTime);
            put(kSize, int64_t{r.Size});
            Table.AppendRecord(std::move(values));
        }
    }
}

void TFormDownloadMasters::ShowRows()
{
    Table.First();
    FrameViewDSetRosi.FitColumns();
}

// ---- Showing and the operator's controls ----

void TFormDownloadMasters::FormShow()
{
    if (!AutoMode) {
        ButtonsIdle();
        return;
    }
    ButtonsBusy();
    FDownloadAfterList = true;
    RefreshList();
}

void TFormDownloadMasters::cboServerChange(int32_t index)
{
    cboServer = index < 0 || index > 2 ? 0 : index;
    WriteUserInt("MasterServer", cboServer);
}

void TFormDownloadMasters::ButtonRefreshClick()
{
    ButtonsBusy();
    FDownloadAfterList = false;
    RefreshList();
}

void TFormDownloadMasters::ButtonDownloadClick()
{
    ButtonsBusy();
    StartDownloads();
}

void TFormDownloadMasters::ButtonStopClick()
{
    Stop();
    ButtonsIdle();
}

std::pair<std::string, std::string> TFormDownloadMasters::SetSel(int32_t row, int32_t sel)
{
    Table.SetCell(row, FieldNo(kSel), int64_t{sel});
    const TMasterRow r = Row(row);
    return {Trim(r.FileName), sel == 0 ? Trim(r.DateTime) : "-"};
}

void TFormDownloadMasters::GridSelClick(int32_t position)
{
    if (position < 0 || position >= Table.RecordCount() || Busy || FTimerDownload->Enabled())
        return;
    const int32_t row = Table.RowAt(position);
    WriteRecords({SetSel(row, Row(row).Sel == 1 ? 0 : 1)});
    Changed();
}

void TFormDownloadMasters::GridCellClick(int32_t position, int32_t field)
{
    if (field >= 0 && field == FieldNo(kSel))
        GridSelClick(position);
}

void TFormDownloadMasters::MarkAll(int32_t sel)
{
    if (Busy || FTimerDownload->Enabled())
        return;
    // The rows first: a grid sorted on Sel reorders as they change.
    std::vector<int32_t> rows;
    for (int32_t pos = 0; pos < Table.RecordCount(); ++pos)
        rows.push_back(Table.RowAt(pos));
    TRecords records;
    {
        // The grid told once: each telling resets the window's whole grid.
        const TMemTableUpdate update(Table);
        for (const int32_t row : rows)
            records.push_back(SetSel(row, sel));
    }
    WriteRecords(records);
    Changed();
}

void TFormDownloadMasters::ButtonsIdle()
{
    ControlsBusy = false;
    Changed();
}

void TFormDownloadMasters::ButtonsBusy()
{
    ControlsBusy = true;
    Changed();
}

void TFormDownloadMasters::ClearPanels()
{
    for (std::string& p : StatusPanels)
        p.clear();
}

void TFormDownloadMasters::Changed()
{
    if (OnChange)
        OnChange();
}

// ---- The list ----

void TFormDownloadMasters::RefreshList()
{
    CurrentRow = 0;
    FListJob.Stop();
    Table.EmptyTable();
    FGivenUp.clear();
    Table.SetFieldVisible(FieldNo(kPath), false);
    ClearPanels();
    const std::string url = Trim(URL[cboServer >= 0 && cboServer <= 2 ? cboServer : 0]);
    Log(url);
    const std::string list = ListFileName();
    CheckOrMakeFullPath(list);
    CheckOrMakeFullPath(SaveFolder() + "/");
    std::remove(list.c_str());
    std::string error;
    if (!FListClient->Get(url, list, error)) {
        Log("ErrorCode: 0, Error: " + error);
        ListDone(RefusedGet(error));
        return;
    }
    Changed();
}

void TFormDownloadMasters::ListDone(const THttpResult& r)
{
    if (r.TooLarge) {
        // The server answered 200 OK: the fault is the size, not the response.
        Log("File List Download Error: the list is larger than " + std::to_string(kMaxListBytes) + " bytes (" +
            r.ErrorText + ")");
    } else if (r.Error != 0) {
        Log("File List Download Error Code: " + std::to_string(r.Status) + " Message: " + ReasonText(r));
        Log("ErrorCode: " + std::to_string(r.Error) + ", Error: " + r.ErrorText);
    } else if (r.Status != 200) {
        Log("ErrorCode: " + std::to_string(r.Status) + ", Error :" + r.Reason);
    } else {
        std::string text, error;
        if (!ReadWholeFile(ListFileName(), text, error)) {
            Log("Error in Downloading file " + error);
        } else {
            TakeList(std::move(text));
            return;
        }
    }
    ListTaken();
}

void TFormDownloadMasters::TakeList(std::string text)
{
    FListText = std::move(text);
    FListAt = 0;
    FListRules.AppTitle = kApplicationTitle;
    FListRules.UseAllowedList = UseAllowedList;
    FListRules.Allowed = AllowedNames;
    FListRules.RecordedDateTime = [this](const std::string& name) {
        return FListRecord->ReadString(kRecordSection, name, "-");
    };
    Table.Reserve(RowCount() + static_cast<int32_t>(std::count(FListText.begin(), FListText.end(), '\n') + 1));
    const auto done = [this](bool stopped) {
        FListText = {};
        ShowRows();
        // Stopped: by the operator or by another list.
        if (!stopped)
            ListTaken();
    };
    if (FListJob.Start([this] { return ListSlice(); }, done))
        FListJob.RunSlice();
}

bool TFormDownloadMasters::ListSlice()
{
    size_t end = FListAt;
    for (int n = 0; n < kListLinesPerSlice && end < FListText.size(); ++n) {
        const size_t eol = FListText.find('\n', end);
        end = eol == std::string::npos ? FListText.size() : eol + 1;
    }
    // Read again for each slice: the record file may change in between.
    FListRecord = &RecordFile();
    std::vector<TMasterRow> rows;
    std::vector<std::string> skipped;
    FillMastersList(std::string_view(FListText).substr(FListAt, end - FListAt), FListRules, rows, skipped);
    for (const std::string& line : skipped)
        Log(line);
    AddRows(rows);
    FListAt = end;
    return FListAt >= FListText.size();
}

void TFormDownloadMasters::ListTaken()
{
    if (FDownloadAfterList) {
        FDownloadAfterList = false;
        StartDownloads();
    } else {
        ButtonsIdle();
    }
}

// ---- The downloads ----

void TFormDownloadMasters::StartDownloads()
{
    bool selected = false;
    for (int32_t row = 0; row < RowCount() && !selected; ++row)
        selected = Wanted(row);
    if (selected) {
        if (!FTimerDownload->Enabled() && !Incomplete)
            Pass = 0;
        ++Pass;
        PrepareRecords();
        Log("File Name, Path, Size, Download Time");
        NextRow = 1;
        Busy = false;
        Incomplete = false;
        ButtonsBusy();
        FTimerDownload->SetEnabled(true);
    } else {
        if (AutoMode && FirstRun)
            FTimerClose->SetEnabled(true);
        ButtonsIdle();
    }
    FirstRun = false;
}

bool TFormDownloadMasters::Wanted(int32_t row) const
{
    const auto i = static_cast<size_t>(row);
    return FieldValueNumber(Table.Cell(row, FieldNo(kSel))) == 1 && !(i < FGivenUp.size() && FGivenUp[i]);
}

void TFormDownloadMasters::PrepareRecords()
{
    TRecords records;
    const TIniFile& record = RecordFile();
    for (int32_t row = 0; row < RowCount(); ++row) {
        const TMasterRow r = Row(row);
        std::string name = Trim(r.FileName);
        if (record.ReadString(kRecordSection, name, "-") != "-")
            continue;
        // An unselected file counts as current from now on.
        records.emplace_back(std::move(name), r.Sel == 1 ? "-" : Trim(r.DateTime));
    }
    WriteRecords(records);
}

void TFormDownloadMasters::TimerDownloadTimer()
{
    if (NextRow > RowCount()) {
        if (Busy)
            return;
        FTimerDownload->SetEnabled(false);
        ClearPanels();
        SaveQueuedRecords();
        if (Incomplete && RowCount() > 0 && Pass < kMaxPasses) {
            StartDownloads(); // another pass over the rows still selected
            return;
        }
        if (Incomplete)
            Log("Stopped after " + std::to_string(Pass) + " passes; the rows still selected did not arrive");
        Incomplete = false;
        ButtonsIdle();
        const bool arrived = FReceivedAny;
        FReceivedAny = false;
        if (OnAppEvent)
            OnAppEvent(kSource, arrived ? "Done" : "Incomplete");
        if (!Minimized())
            Close();
        return;
    }
    for (int walked = 0; NextRow <= RowCount(); ++NextRow) {
        if (walked++ == kRowsPerTick) {
            Changed();
            return; // the rest of the walk on the next tick
        }
        if (!Wanted(NextRow - 1))
            continue;
        if (Busy)
            return;
        const TMasterRow row = Row(NextRow - 1);
        Busy = true;
        FName = Trim(row.FileName);
        FDateTime = Trim(row.DateTime);
        CurrentRow = NextRow;
        StatusPanels[0] = FName;
        StatusPanels[1] = std::to_string(row.Size);
        StatusPanels[2].clear();
        FReceived = 0;
        FExpected = -1;
        FAnnounced = row.Size;
        FStartTick = CurrentClock().SteadyMs();
        FTarget = SaveFolder() + "/" + FName;
        constexpr int64_t cap = static_cast<int64_t>(kMaxZipArchiveBytes);
        FFileClient->SetMaxBodyBytes((row.Size > 0 ? std::min<int64_t>(row.Size, cap) : cap) + kBodyMarginBytes);
        std::string error;
        if (FFileClient->Get(Trim(row.Path) + "/" + FName, FTarget, error)) {
            ++NextRow;
            Changed();
            return;
        }
        // The client refuses the address itself: every pass would bring the same.
        Log("Error Message: " + error + " Error Code: 0; not tried again");
        FGivenUp.resize(static_cast<size_t>(RowCount()));
        FGivenUp[static_cast<size_t>(NextRow - 1)] = true;
        ClearPanels();
        Busy = false;
    }
    Changed();
}

void TFormDownloadMasters::FileBegin(const THttpResult& r)
{
    FExpected = r.Expected;
    Changed();
}

void TFormDownloadMasters::FileData(int64_t received, int64_t expected)
{
    FReceived = received;
    if (expected > 0)
        StatusPanels[2] = std::to_string(std::llround(static_cast<double>(received) * 100.0 / expected)) + " %";
    Changed();
}

void TFormDownloadMasters::FileDone(const THttpResult& r)
{
    FReceived = r.Received;
    FExpected = r.Expected;
    if (CurrentRow == 0 || CurrentRow > RowCount()) {
        Busy = false;
        return;
    }
    const std::string seconds = std::to_string((CurrentClock().SteadyMs() - FStartTick) / 1000);
    const std::string folder = SaveFolder();
    const bool whole = r.Error == 0 && r.Status == 200 && (r.Expected < 0 || r.Received == r.Expected);
    if (!whole) {
        if (r.TooLarge) {
            Log("Refused : " + FName + "," + folder + ", announced " + std::to_string(FAnnounced) + " Bytes, " +
                r.ErrorText);
        } else if (r.Error == 0 && r.Status != 200) {
            Log("Error Code: " + std::to_string(r.Status) + " Message: " + ReasonText(r));
            Incomplete = Incomplete || r.Status == 408;
        } else {
            Log("Incomplete Download : " + FName + "," + folder + ", Received " + std::to_string(r.Received) +
                " out of " + std::to_string(r.Expected) + " Bytes," + seconds + " Seconds");
            Log("Error: Incomplete download of " + FTarget + (r.ErrorText.empty() ? "" : " (" + r.ErrorText + ")"));
            Incomplete = true;
        }
        std::remove(FTarget.c_str());
    } else {
        Log("Received : " + FName + "," + folder + "," + std::to_string(r.Received) + " Bytes," + seconds +
            " Seconds");
        const TUnzipResult result = RecordDownload(FName, FDateTime, true);
        if (result == TUnzipResult::Done) {
            Table.SetCell(CurrentRow - 1, FieldNo(kSel), int64_t{0});
            FReceivedAny = true;
        } else if (result == TUnzipResult::Failed) {
            Incomplete = true; // damaged or not written: another copy may do
        }
    }
    Busy = false;
    Changed();
}

void TFormDownloadMasters::Stop()
{
    FTimerDownload->SetEnabled(false);
    SaveQueuedRecords();
    FListClient->Abort();
    FListJob.Stop();
    FDownloadAfterList = false;
    if (Busy) {
        FFileClient->Abort();
        if (FReceived != FExpected)
            std::remove(FTarget.c_str());
        Busy = false;
    }
    Incomplete = false;
    ClearPanels();
    if (OnAppEvent)
        OnAppEvent(kSource, "CancelledDownload");
    Changed();
}

void TFormDownloadMasters::TimerCloseTimer()
{
    if (Minimized())
        return;
    FTimerClose->SetEnabled(false);
    if (OnAppEvent)
        OnAppEvent(kSource, "NoDownload");
    Close();
}
