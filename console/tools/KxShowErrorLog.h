// TFormErrorLog ("Error Log"): entries (a section, a free-text type and a message) kept in a
// file of 167-byte records per day in the per-user log folder and shown in a grid. An entry
// that is not a plain log line ("LOG", any letter case) is counted and may pop the form up;
// "ERROR" also goes to OnError. More than 50 counted entries within a minute is a burst: it
// is warned about and logged once, and the server keeps running.
//
// The file: no header, records appended and never rewritten (TErrorLogRecord). Only whole
// records are read, and a short string's length is never taken past its field. A file is
// read into the grid kFillSlice records a loop tick (the day's file may hold hundreds of
// thousands), so the server goes on meanwhile; entries written during such a fill join the
// grid after the file's records.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/tools/KxFrameViewDSetRosi.h"
#include "console/tools/KxMemTable.h"
#include "foundation/KxCustomForm.h"
#include "foundation/KxFrameDumpFile.h"
#include "foundation/KxSlicedJob.h"
#include "platform/Clock.h"

class TFormLoadFile;

#pragma pack(push, 1)
struct TErrorLogRecord {
    double ErrorDateTime;
    uint8_t BuildNo[16]; // short strings: a length byte, then the characters
    uint8_t Section[31];
    uint8_t ErrType[11];
    uint8_t Message[101];
};
#pragma pack(pop)
static_assert(sizeof(TErrorLogRecord) == 167);

// A text into a short-string field of that many bytes, cut to fit, zeros after it.
void SetShortString(uint8_t* field, size_t size, std::string_view text);
// The text of a short-string field; a length byte beyond the field reads as the field's
// capacity.
std::string GetShortString(const uint8_t* field, size_t size);
template <size_t N>
std::string GetShortString(const uint8_t (&field)[N])
{
    return GetShortString(field, N);
}

TErrorLogRecord MakeErrorLogRecord(TDateTime at, std::string_view build, std::string_view section,
                                   std::string_view type, std::string_view message);
// The whole records of a file's bytes.
std::vector<TErrorLogRecord> ParseErrorLog(std::string_view bytes);

class TFormErrorLog : public TFormCustom {
public:
    static constexpr const char* kCaption = "Error Log";
    static constexpr int kBurstCount = 50;
    static constexpr uint32_t kFillSlice = 10'000;

    TFormErrorLog();
    ~TFormErrorLog() override;

    // Writes the entry; unless it is a log line: counts it, may pop the form up, hands an
    // error to OnError, and warns of a burst.
    void LogError(const std::string& section, const std::string& type, const std::string& message);
    // Writes the entry; unless it is a log line, first shows the message in a box on top.
    void LogErrorAndShow(const std::string& section, const std::string& type, const std::string& message);
    // Stamps the entry, appends it to the day's file and to the grid.
    void AppendRecord(const std::string& section, const std::string& message, const std::string& type);

    // The first show reads the day's file into the grid.
    void FormShow() override;
    // The day's file, a real path.
    std::string DayFileName();
    // A file is still being read into the grid.
    bool Filling() const { return FFill.Running(); }
    TSlicedJob& FillJob() { return FFill; }

    // Buttons.
    void btnClearLogClick();
    void btnClearNonErrorLogsClick();
    // "Previous Logs": the load-file dialog; the chosen file replaces the grid's rows.
    void btnOpenLogClick();
    void btnResetClick();
    void btnClsAppsClick();
    // Exports the grid (the grid's own "Save As" CSV).
    void btnSaveAsClick();

    bool CheckBoxPopup = true;
    std::string BaseName;
    int32_t ErrorCount = 0;
    std::string LastLoadedFile;
    TMemTable DisplayTable{"ErrorLogTable"};
    TFrameViewDSetRosi FrameViewDSetRosi;
    TFrameDumpFile FrameDumpFile{"FrameDumpFile"};
    // The load-file dialog, planted by the program.
    TFormLoadFile* LoadFile = nullptr;

    std::function<void(const std::string& section, const std::string& type, const std::string& message)> OnError;
    std::function<void(const std::string& source, const std::string& request)> OnCloseRequest;
    // Ends the program without asking.
    std::function<void()> OnTerminate;
    // A burst of errors: the warning for the operator.
    std::function<void(const std::string& message)> OnTooManyErrors;

private:
    void PointWriter();
    void DefineDesignColumns();
    void DefineFileColumns();
    void AppendRow(const TErrorLogRecord& r);
    // Replaces the grid's rows with the file's records: the first slice at once, the rest
    // on the loop.
    void StartFill(const std::string& fileName);
    // One slice; true when the file's records as they stood at the start are all in.
    bool FillSlice();
    // Ends a fill (none running: nothing); what was written meanwhile is dropped with it.
    void StopFill();
    // The burst rule on the times of the counted entries.
    void CountEntry(TDateTime at);

    bool FFirstShow = true;
    // Whether the table has its file columns (a moment as a date-time, not as text).
    bool FFileColumns = false;
    // The moments of the last counted entries, oldest first once full.
    std::array<TDateTime, kBurstCount + 1> FRing{};
    size_t FRingNext = 0;
    size_t FRingCount = 0;
    bool FBurstWarned = false;
    TSlicedJob FFill;
    std::string FFillFile;
    uint64_t FFillAt = 0;
    uint64_t FFillEnd = 0;
    std::string FFillBytes;
    // Entries written while a fill runs, shown once it ends.
    std::vector<TErrorLogRecord> FHeld;
};
