/*
 * A window that lists the T2 files in its input folder and the T13, OI or CSV outputs in the data
 * root's "\Intra\", and converts the selected T2 files one at a time. ConvertSelected queues their
 * full paths in FJobs and starts a sliced job. Each Slice makes a TT2Converter for the front path
 * when none exists, steps it, and moves the progress bar. When the converter stops running,
 * EndFile logs the outcome and drops that path. EndPress logs the totals and refreshes the lists.
 * Every change of state calls Changed, so the window's OnChange redraws.
 */
#include "store/KxConvertT2toT13.h"

#include <algorithm>

#include "foundation/KxFileList.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

// The names in a real folder whose extension is ext, in any letter case.
std::vector<std::string> FilesOf(const std::string& folder, const char* ext)
{
    // A folder that cannot be listed gives an empty list, and its error is dropped.
    std::vector<TFileEntry> entries;
    std::string error;
    std::vector<std::string> names;
    if (!ListFolderFiles(VolumePath(folder), entries, error))
        return names;
    for (const TFileEntry& e : entries)
        if (HasExtension(e.Name, ext, true))
            names.push_back(e.Name);
    return names;
}

const char* TargetName(TT2Target target)
{
    switch (target) {
    case TT2Target::T13: return "T13";
    case TT2Target::OI: return "OI";
    // CSV leaves the switch and uses the shared return below.
    case TT2Target::CSV: break;
    }
    return "BO (CSV)";
}

} // namespace

TFormConvertT2toT13::TFormConvertT2toT13()
    : TForm("FormConvertT2toT13"), DriveComboBox(GetExeDrive()),
      AdvEditPath(VolumePath(GetServerDataDayFolder()))
{
    Caption = kCaption;
}

std::string TFormConvertT2toT13::InputFolder()
{
    if (Trim(AdvEditPath).empty())
        AdvEditPath = VolumePath(GetDataRootFolder() + "\\Intra\\");
    const std::string path = Trim(AdvEditPath);
    // A path starting with '/' is real and used as it is; any other path gets the drive in front.
    // For example, drive "D:" with edit "\Data" gives "D:\Data\".
    const bool real = path.front() == '/';
    std::string folder = real ? path : DriveComboBox + path;
    // The separator added matches the form of the path: '/' for a real path, '\' otherwise.
    if (folder.back() != '\\' && folder.back() != '/')
        folder += real ? '/' : '\\';
    return folder;
}

std::string TFormConvertT2toT13::OutputFolder() const { return GetDataRootFolder() + "\\Intra\\"; }

void TFormConvertT2toT13::FormShow()
{
    // Only the first show refreshes the lists.
    if (!FFirstShow)
        return;
    FFirstShow = false;
    SpeedButton1Click();
}

void TFormConvertT2toT13::SpeedButton1Click()
{
    RefreshInputList();
    RefreshOutputList(TT2Target::T13);
}

void TFormConvertT2toT13::RefreshInputList()
{
    FileListBoxT2 = FilesOf(InputFolder(), ".T2");
    // A selection keeps the names that are still listed.
    std::erase_if(SelectedT2, [this](const std::string& name) {
        return std::find(FileListBoxT2.begin(), FileListBoxT2.end(), name) == FileListBoxT2.end();
    });
    Changed();
}

void TFormConvertT2toT13::RefreshOutputList(TT2Target target)
{
    switch (target) {
    case TT2Target::T13: FileListBoxT13 = FilesOf(OutputFolder(), ".T13"); break;
    case TT2Target::OI: FileListBoxOI = FilesOf(OutputFolder(), ".OI"); break;
    case TT2Target::CSV: FileListBoxBO_CSV = FilesOf(OutputFolder(), ".csv"); break;
    }
    Changed();
}

void TFormConvertT2toT13::ConvertSelected(TT2Target target)
{
    // A press while a conversion runs is ignored.
    if (Busy())
        return;
    if (FileListBoxT2.empty()) {
        MemoMessage.AddLine("No *.T2 Files");
        return;
    }
    if (SelectedT2.empty()) {
        MemoMessage.AddLine("Select the T2 files to convert");
        return;
    }
    CheckOrMakeFullPath(OutputFolder());
    FTarget = target;
    const std::string folder = InputFolder();
    // Files are converted in the order of the selection.
    for (const std::string& name : SelectedT2)
        FJobs.push_back(folder + name);
    FFailures = 0;
    FConverted = 0;
    MemoMessage.AddTimedLine(Format("T2 -> %s: %zu file(s)", TargetName(target), FJobs.size()));
    // Slice runs again on each tick until it returns true. The finish callback ignores its flag
    // and ends the press.
    FJob.Start([this] { return Slice(); }, [this](bool) { EndPress(); });
    Changed();
}

bool TFormConvertT2toT13::Slice()
{
    if (!FConverter) {
        FConverter = std::make_unique<TT2Converter>(FTarget, VolumePath(FJobs.front()), VolumePath(OutputFolder()));
        FConverter->Start();
        // The maximum is at least 1, so a file with no records still has a usable bar.
        ProgressMax = std::max<int64_t>(FConverter->RecordCount(), 1);
        ProgressPosition = 0;
    }
    // Each slice converts at most kSliceRecords records. For example, 12,345 records done shows
    // 10,000.
    FConverter->Step(kSliceRecords);
    // Steps while it runs; a file converted whole fills the bar.
    ProgressPosition = FConverter->State() == TT2Converter::TState::Done
                           ? ProgressMax
                           : FConverter->RecordsDone() / kProgressStep * kProgressStep;
    // Done, Skipped and any failed state all end the file.
    if (FConverter->State() != TT2Converter::TState::Running)
        EndFile();
    Changed();
    return FJobs.empty();
}

void TFormConvertT2toT13::EndFile()
{
    const TT2Converter& c = *FConverter;
    const std::string name = ExtractFileName(FJobs.front());
    // A skipped file counts as neither converted nor failed.
    switch (c.State()) {
    case TT2Converter::TState::Done:
        ++FConverted;
        MemoMessage.AddLine(Format("%s: %lld records, %zu file(s) written", name.c_str(),
                                   static_cast<long long>(c.RecordCount()), c.Outputs().size()));
        break;
    case TT2Converter::TState::Skipped:
        MemoMessage.AddLine("Skipped: " + c.Error());
        break;
    default:
        ++FFailures;
        MemoMessage.AddLine("Failed: " + c.Error());
        break;
    }
    // With the converter gone, the next Slice starts on the new front path.
    FConverter.reset();
    FJobs.erase(FJobs.begin());
}

void TFormConvertT2toT13::EndPress()
{
    // Clears any files and converter left over in case the job ended before the queue emptied.
    FJobs.clear();
    FConverter.reset();
    MemoMessage.AddTimedLine(FFailures == 0 ? Format("Done: %d file(s) converted", FConverted)
                                            : Format("%d file(s) converted, %d FAILED", FConverted, FFailures));
    RefreshInputList();
    // Only the list of the last target is refreshed.
    RefreshOutputList(FTarget);
    Changed();
}
