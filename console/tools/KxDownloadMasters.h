// TFormDownloadMasters ("Download Masters"): keeps the segments' master files up to date.
// It fetches the daily list of published files, shows the masters with a selection mark,
// pre-selects those newer than the copy fetched before, fetches the selected ones one after
// the other, checks each is whole, unzips archives onto the drive's root and records what
// arrived in "RTDownloadedFileList.Dat". In auto mode it runs by itself when shown and
// closes when done; the main form hears the outcome through OnAppEvent.
//
// Nothing waits on the network: the list and each file arrive through the HTTP client's
// events. A file counts only with status 200, its full length (a transfer without a length
// counts by its status) and, for an archive, a clean extraction into the masters folder;
// otherwise its row stays selected and what came is deleted. Short, timed-out or broken
// transfers, and archives that arrive damaged or cannot be written, start another pass over
// the rows still selected, at most kMaxPasses in all; a body that runs past the list's size
// and an archive the extraction's rules refuse do not, as another try brings the same. A row
// whose address the client refuses (no http address) is said once and given up until the
// list is fetched again. The list itself may hold kMaxListBytes; a larger one is a failed list.
//
// The record file is kept parsed (TCachedIniFile), and the marks of many rows (a pass's
// preparation, "Mark All") go into it with one save, so a list of tens of thousands of rows
// costs one write, not one per row; "Mark All" tells the grid once. A file fetched is
// recorded at the record timer (kRecordSaveInterval), with those fetched since, at the end
// of the pass, at a stop, or before the record file is next read or written, whichever comes
// first: each save rewrites the whole file (0.9 MB at 55,000 rows), and small masters arrive
// twenty a second. The list goes into the
// grid kListLinesPerSlice lines a loop tick (the first slice at once), and the download timer
// walks at most kRowsPerTick rows a tick.
//
// The rows are the grid table "RTDownloadMasters", shown through the grid frame, so the
// operator may sort, filter and export it. The downloads walk the rows in the order they were
// listed, whatever the grid shows; the Sel clicks and "Mark All" act on what it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/tools/KxFrameViewDSetRosi.h"
#include "console/tools/KxMastersList.h"
#include "console/tools/KxMemTable.h"
#include "console/tools/KxZipUtils.h"
#include "foundation/KxCachedIniFile.h"
#include "foundation/KxCustomForm.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxSlicedJob.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Timer.h"

class TFormDownloadMasters : public TFormCustom {
public:
    static constexpr const char* kCaption = "Download Masters";
    static constexpr int kDownloadInterval = 50;
    // Files fetched meanwhile are recorded with one save; a kill loses at most their records,
    // which only offers them again.
    static constexpr int kRecordSaveInterval = 1000;
    static constexpr int kMaxPasses = 3;
    static constexpr int kRowsPerTick = 1000;
    static constexpr int kListLinesPerSlice = 2000;
    // A file may bring this much more than the list announces (no size announced: what an
    // archive may hold).
    static constexpr int64_t kBodyMarginBytes = 1 << 20;
    // The daily list is a few hundred lines.
    static constexpr int64_t kMaxListBytes = 4 << 20;
    static constexpr const char* kAllowedListFile = "AllowedMasterFiles4Downloading.txt";
    // The grid table's fields.
    static constexpr const char* kSel = "Sel";
    static constexpr const char* kFileName = "Master FileName";
    static constexpr const char* kPath = "Path";
    static constexpr const char* kDateTime = "Date Time";
    static constexpr const char* kPrevDateTime = "Prev DateTime";
    static constexpr const char* kSize = "Size";

    TFormDownloadMasters();
    ~TFormDownloadMasters() override;

    // Show: in auto mode the list is fetched and the downloads start.
    void FormShow() override;
    void SetAutoMode(bool on) { AutoMode = on; }

    // Operator controls.
    void cboServerChange(int32_t index);
    void ButtonRefreshClick();
    void ButtonDownloadClick();
    void ButtonStopClick();
    // A click in the Sel column at a position of the grid (0-based); ignored without rows or
    // while a transfer runs.
    void GridSelClick(int32_t position);
    // A click in a cell of the grid: in the Sel column it switches the mark.
    void GridCellClick(int32_t position, int32_t field);
    void MarkAll1Click() { MarkAll(1); }
    void UnmarkAll1Click() { MarkAll(0); }

    void RefreshList();
    void StartDownloads();
    void Stop();
    void TimerDownloadTimer();
    void TimerCloseTimer();

    // File names and folders (real paths).
    std::string SettingsFileName() const;
    std::string ListFileName() const;
    std::string RecordFileName() const;
    std::string SaveFolder() const;
    // The only folder a master archive may write in.
    std::string MastersFolder() const;

    // The record file's date-time of a file, "-" when none.
    std::string RecordedDateTime(const std::string& name);
    // Extracts (with unzip), opens the message page, and records the file as fetched at
    // dateTime (with the next save); the extraction's result, with the archive deleted and
    // nothing recorded, when it did not extract.
    TUnzipResult RecordDownload(const std::string& name, const std::string& dateTime, bool unzip);

    HttpClient& ListClient() { return *FListClient; }
    HttpClient& FileClient() { return *FFileClient; }
    Timer& TimerDownload() { return *FTimerDownload; }
    Timer& TimerClose() { return *FTimerClose; }
    Timer& TimerRecords() { return *FTimerRecords; }

    // The grid table's rows in the order they were listed (0-based).
    int32_t RowCount() const { return Table.RowCount(); }
    TMasterRow Row(int32_t row) const;
    // Lists the rows after those there; the first row becomes current and the columns fit.
    void AppendRows(const std::vector<TMasterRow>& rows);
    // A list is being taken into the grid.
    bool TakingList() const { return FListJob.Running(); }
    TSlicedJob& ListJob() { return FListJob; }

    // State.
    bool AutoMode = false;
    bool FirstRun = true;
    bool UseAllowedList = false;
    std::vector<std::string> AllowedNames;
    TMemTable Table{"RTDownloadMasters"};
    TFrameViewDSetRosi FrameViewDSetRosi;
    int32_t NextRow = 1; // 1-based, in the order listed
    int32_t CurrentRow = 0;
    bool Busy = false;
    bool Incomplete = false;
    int32_t Pass = 0;
    std::string URL[3];
    std::string FileSavePath;

    // Controls.
    int32_t cboServer = 0;
    bool ControlsBusy = false; // buttons busy: combo, refresh and download off, "Stop" on
    std::string StatusPanels[3];
    TFrameMemo FrameMemo{"Download Masters"};

    // ("DownloadMasters", "Done" | "NoDownload" | "CancelledDownload" | "Incomplete").
    std::function<void(const std::string& source, const std::string& event)> OnAppEvent;
    // Opens a file with the system's program for it (the message page).
    std::function<void(const std::string& fileName)> OnOpenFile;
    // Whether the application is minimized; empty: never.
    std::function<bool()> IsAppMinimized;
    // Rows, panels or buttons changed.
    std::function<void()> OnChange;

private:
    void ReadSettings();
    void LoadAllowedList();
    void ListDone(const THttpResult& result);
    // The list's text into the grid in slices; then ListTaken.
    void TakeList(std::string text);
    bool ListSlice();
    // The list is in (or none came): the downloads start after a show in auto mode.
    void ListTaken();
    void AddRows(const std::vector<TMasterRow>& rows);
    void ShowRows();
    void FileBegin(const THttpResult& result);
    void FileData(int64_t received, int64_t expected);
    void FileDone(const THttpResult& result);
    // File names with their record file values: a date-time, or "-" for a file pending.
    using TRecords = std::vector<std::pair<std::string, std::string>>;
    void PrepareRecords();
    void MarkAll(int32_t sel);
    // Sets the mark; the record it stands for: unmarked, the file counts as current.
    std::pair<std::string, std::string> SetSel(int32_t row, int32_t sel);
    // Selected and not given up.
    bool Wanted(int32_t row) const;
    // The field of that name; its place may move when column settings are loaded.
    int32_t FieldNo(const char* name) const { return Table.FindField(name); }
    const TIniFile& RecordFile();
    // Into the record file with one save, together with those waiting.
    void WriteRecords(const TRecords& records);
    // For the record timer's save.
    void QueueRecord(const std::string& name, const std::string& dateTime);
    void SaveQueuedRecords() { WriteRecords({}); }
    void ButtonsIdle();
    void ButtonsBusy();
    void ClearPanels();
    void Log(const std::string& line) { FrameMemo.AddTimedLine(line); }
    void Changed();
    bool Minimized() const { return IsAppMinimized && IsAppMinimized(); }

    std::unique_ptr<HttpClient> FListClient;
    std::unique_ptr<HttpClient> FFileClient;
    std::unique_ptr<Timer> FTimerDownload;
    std::unique_ptr<Timer> FTimerClose;
    std::unique_ptr<Timer> FTimerRecords;
    TCachedIniFile FRecordFile;
    // Files fetched and not yet saved in the record file.
    TRecords FQueuedRecords;
    // The list being taken: its text, where the next slice starts, the rules, and the record
    // file as the present slice reads it.
    TSlicedJob FListJob;
    std::string FListText;
    size_t FListAt = 0;
    TMastersListRules FListRules;
    const TIniFile* FListRecord = nullptr;
    // Rows whose address the client refused, by listed row.
    std::vector<bool> FGivenUp;
    // The current file.
    std::string FName, FDateTime, FTarget;
    int64_t FExpected = -1, FReceived = 0, FAnnounced = 0;
    int64_t FStartTick = 0;
    bool FReceivedAny = false;
    // After the list arrives: start the downloads (auto mode's show).
    bool FDownloadAfterList = false;
};
