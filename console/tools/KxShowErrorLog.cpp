#include "console/tools/KxShowErrorLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "console/tools/KxLoadFile.h"
#include "console/tools/KxUserFolder.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"
#include "foundation/KxUtilsSystem.h"

namespace {

bool IsLog(const std::string& type) { return UpperCase(type) == "LOG"; }

} // namespace

void SetShortString(uint8_t* field, size_t size, std::string_view text)
{
    const size_t n = std::min(text.size(), size - 1);
    std::memset(field, 0, size);
    field[0] = static_cast<uint8_t>(n);
    std::memcpy(field + 1, text.data(), n);
}

std::string GetShortString(const uint8_t* field, size_t size)
{
    const size_t n = std::min<size_t>(field[0], size - 1);
    return {reinterpret_cast<const char*>(field + 1), n};
}

TErrorLogRecord MakeErrorLogRecord(TDateTime at, std::string_view build, std::string_view section,
                                   std::string_view type, std::string_view message)
{
    TErrorLogRecord r;
    r.ErrorDateTime = at;
    SetShortString(r.BuildNo, sizeof r.BuildNo, build);
    SetShortString(r.Section, sizeof r.Section, section);
    SetShortString(r.ErrType, sizeof r.ErrType, type);
    SetShortString(r.Message, sizeof r.Message, message);
    return r;
}

std::vector<TErrorLogRecord> ParseErrorLog(std::string_view bytes)
{
    std::vector<TErrorLogRecord> records(bytes.size() / sizeof(TErrorLogRecord));
    if (!records.empty())
        std::memcpy(records.data(), bytes.data(), records.size() * sizeof(TErrorLogRecord));
    return records;
}

TFormErrorLog::TFormErrorLog() : TFormCustom("FormErrorLog")
{
    Caption = kCaption;
    Position = TFormPosition::OwnerCenter;
    FrameDumpFile.CheckBoxSave = true;
    FrameDumpFile.HeaderMode = false;
    DefineDesignColumns();
    FrameViewDSetRosi.PopupModule.GridName = Name;
    FrameViewDSetRosi.SetDataSet(&DisplayTable);
}

TFormErrorLog::~TFormErrorLog() { FrameViewDSetRosi.SetDataSet(nullptr); }

void TFormErrorLog::DefineDesignColumns()
{
    DisplayTable.DefineFields({MakeField("ErrorDateTime", TFieldType::String, 30),
                               MakeField("BuildNo", TFieldType::String, 15), MakeField("Section", TFieldType::String, 25),
                               MakeField("ErrType", TFieldType::String, 8), MakeField("Message", TFieldType::String, 100)});
    FFileColumns = false;
}

void TFormErrorLog::DefineFileColumns()
{
    // The in-memory tables are kept by name: a table defined anew takes a fresh one.
    DisplayTable.TableName += FormatDateTime("hhnnsszzz", Now());
    DisplayTable.DefineFields({MakeField("ErrorDateTime", TFieldType::DateTime),
                               MakeField("BuildNo", TFieldType::String, 15), MakeField("Section", TFieldType::String, 25),
                               MakeField("ErrType", TFieldType::String, 10),
                               MakeField("Message", TFieldType::String, 255)});
    FFileColumns = true;
}

void TFormErrorLog::PointWriter()
{
    if (BaseName.empty())
        BaseName = std::string("Logs\\") + kApplicationTitle + ".ErrorLog.";
    FrameDumpFile.Folder = GetPersonalFolder(BaseName + FormatDateTime("yymmdd", Now()));
    FrameDumpFile.Suffix = ".err";
    FrameDumpFile.DatePattern.clear();
    FrameDumpFile.GetFileName(true);
}

std::string TFormErrorLog::DayFileName()
{
    PointWriter();
    return FrameDumpFile.EditFileName;
}

void TFormErrorLog::AppendRow(const TErrorLogRecord& r)
{
    // A copy: the packed field is not aligned for a reference.
    const double at = r.ErrorDateTime;
    const TFieldValue moment = FFileColumns ? TFieldValue(at) : TFieldValue(FieldValueText(at, TFieldType::DateTime));
    DisplayTable.AppendRecord({moment, GetShortString(r.BuildNo), GetShortString(r.Section), GetShortString(r.ErrType),
                               GetShortString(r.Message)});
}

void TFormErrorLog::AppendRecord(const std::string& section, const std::string& message, const std::string& type)
{
    const TErrorLogRecord r = MakeErrorLogRecord(Now(), GetExeFileVersion(false), section, type, message);
    // The file is open only while the record is written. A file that cannot be opened or
    // written is counted and named by the writer; the entry still reaches the grid.
    FrameDumpFile.OpenFile(true);
    FrameDumpFile.WriteData(&r, sizeof r);
    FrameDumpFile.CloseFile();
    if (Filling())
        FHeld.push_back(r);
    else
        AppendRow(r);
}

void TFormErrorLog::CountEntry(TDateTime at)
{
    ++ErrorCount;
    FRing[FRingNext] = at;
    FRingNext = (FRingNext + 1) % FRing.size();
    FRingCount = std::min(FRingCount + 1, FRing.size());
    if (FRingCount < FRing.size()) {
        FBurstWarned = false;
        return;
    }
    // The oldest of the last 51 counted entries is the one FRingNext points at.
    const double seconds = std::fabs(at - FRing[FRingNext]) * 86400.0;
    if (seconds >= 60) {
        FBurstWarned = false;
        return;
    }
    if (FBurstWarned)
        return;
    FBurstWarned = true;
    const std::string text = "Too Many Errors: more than 50 within a minute; the server keeps running";
    AppendRecord("Error Log", text, "LOG");
    if (OnTooManyErrors)
        OnTooManyErrors(text);
}

void TFormErrorLog::LogError(const std::string& section, const std::string& type, const std::string& message)
{
    PointWriter();
    AppendRecord(section, message, type);
    if (IsLog(type))
        return;
    if (!Visible() && CheckBoxPopup)
        Show();
    if (UpperCase(type) == "ERROR" && OnError)
        OnError(section, type, message);
    CountEntry(Now());
}

void TFormErrorLog::LogErrorAndShow(const std::string& section, const std::string& type, const std::string& message)
{
    PointWriter();
    if (!IsLog(type)) {
        TDialogRequest r;
        // The message may carry what a server sent; the box lays out every character.
        r.Message = CutOutsideText(message);
        r.Caption = section;
        r.Type = TMsgDlgType::mtInformation;
        r.Buttons = mbOK;
        ShowDialog(r);
    }
    AppendRecord(section, message, type);
}

void TFormErrorLog::StartFill(const std::string& fileName)
{
    StopFill();
    DisplayTable.EmptyTable();
    struct stat st {};
    FFillFile = fileName;
    FFillAt = 0;
    // Entries appended meanwhile are shown from FHeld, not read a second time.
    FFillEnd = ::stat(fileName.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // The room appends would grow to, made at once: each growth moves every row there, which
    // at hundreds of thousands of rows holds the loop most of a second.
    const uint64_t records = FFillEnd / sizeof(TErrorLogRecord);
    DisplayTable.Reserve(static_cast<int32_t>(std::min<uint64_t>(std::bit_ceil(records + 1), INT32_MAX)));
    const auto done = [this](bool) {
        // Also after a failed read: the entries held are shown.
        for (const TErrorLogRecord& r : FHeld)
            AppendRow(r);
        FHeld.clear();
        FFillBytes = {};
    };
    if (!FFill.Start([this] { return FillSlice(); }, done))
        return;
    FFill.RunSlice();
}

bool TFormErrorLog::FillSlice()
{
    const uint64_t whole = (FFillEnd - FFillAt) / sizeof(TErrorLogRecord);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(whole, kFillSlice)) * sizeof(TErrorLogRecord);
    if (want == 0)
        return true;
    std::string error;
    const int fd = OpenFileToRead(FFillFile, error);
    if (fd < 0)
        return true;
    FFillBytes.resize(want);
    const ssize_t got = ReadAllAt(fd, FFillBytes.data(), want, FFillAt);
    ::close(fd);
    if (got <= 0)
        return true;
    FFillBytes.resize(static_cast<size_t>(got));
    {
        const TMemTableUpdate update(DisplayTable);
        for (const TErrorLogRecord& r : ParseErrorLog(FFillBytes))
            AppendRow(r);
    }
    FFillAt += static_cast<uint64_t>(got) / sizeof(TErrorLogRecord) * sizeof(TErrorLogRecord);
    return static_cast<size_t>(got) < want || FFillEnd - FFillAt < sizeof(TErrorLogRecord);
}

void TFormErrorLog::StopFill()
{
    FHeld.clear();
    FFill.Stop();
}

void TFormErrorLog::FormShow()
{
    if (!FFirstShow)
        return;
    FFirstShow = false;
    if (const std::string day = DayFileName(); FileExists(day)) {
        DefineFileColumns();
        StartFill(day);
    }
    FrameViewDSetRosi.SetDataSet(&DisplayTable);
}

void TFormErrorLog::btnClearLogClick()
{
    StopFill();
    DisplayTable.EmptyTable();
}

void TFormErrorLog::btnClearNonErrorLogsClick()
{
    DisplayTable.DeleteWhere(
        [this](int32_t row) { return UpperCase(Trim(DisplayTable.DisplayText(row, "ErrType"))) != "ERROR"; });
}

void TFormErrorLog::btnOpenLogClick()
{
    LastLoadedFile.clear();
    if (!LoadFile)
        return;
    LoadFile->SetFolder(GetPersonalFolder("Logs"));
    LoadFile->SetExtension("err");
    LoadFile->SetTitle("Load Previous Logs");
    LoadFile->SetAlwaysAccept(true);
    LoadFile->RefreshList();
    LoadFile->ShowModal([this](TModalResult result) {
        if (result != TModalResult::mrOk)
            return;
        LastLoadedFile = VolumePath(LoadFile->SelectedFile());
        if (FileExists(LastLoadedFile))
            StartFill(LastLoadedFile);
    });
}

void TFormErrorLog::btnResetClick()
{
    const std::string file = LastLoadedFile.empty() ? DayFileName() : LastLoadedFile;
    if (MessageDlg("Do you want to Delete " + file + " ?", TMsgDlgType::mtConfirmation, mbYesNo) !=
        TModalResult::mrYes)
        return;
    StopFill();
    DisplayTable.EmptyTable();
    if (FileExists(file) && ::unlink(file.c_str()) == 0)
        ShowMessage(file + " is deleted.");
}

void TFormErrorLog::btnClsAppsClick()
{
    if (OnCloseRequest) {
        OnCloseRequest("errorlog", "terminate");
        return;
    }
    if (MessageDlg("Do you want to Close the Application ?", TMsgDlgType::mtConfirmation, mbYesNo) ==
            TModalResult::mrYes &&
        OnTerminate)
        OnTerminate();
}

void TFormErrorLog::btnSaveAsClick() { FrameViewDSetRosi.PopupModule.SaveAs("csv"); }
