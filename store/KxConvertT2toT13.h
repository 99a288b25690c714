// TFormConvertT2toT13 ("Convert T2 File"): the operator's tool that turns selected T2 files
// into per-exchange trade (T13), open-interest (OI) and bid/offer CSV files (KxT2Convert).
// The input folder is the path edit: a real path, or a path as the system writes it on the
// chosen drive. It starts on today's folder below the data root's "\ServerData\", where the
// Tick2 builder writes the day's T2 file. The outputs go to the data root's "\Intra\"
// folder. A press converts every selected file in slices on the loop, so the window shows
// progress and the server keeps running; each file's outcome goes to the memo, and a file
// that fails does not stop the others. The bar ends full on a file converted whole and
// stays so until the next press.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KxForm.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxSlicedJob.h"
#include "store/KxT2Convert.h"

class TFormConvertT2toT13 : public TForm {
public:
    static constexpr const char* kCaption = "Convert T2 File";
    // The progress bar moves in steps of this many records.
    static constexpr int64_t kProgressStep = 5000;
    // Records converted in one slice of the job.
    static constexpr int64_t kSliceRecords = 200'000;

    TFormConvertT2toT13();

    // The input folder, ending in a separator: the path edit when it is a real path, else
    // the drive and the edit (a blank edit is set to the real path of the data root's
    // "\Intra\").
    std::string InputFolder();
    // The output folder as the system writes it: the data root's "\Intra\".
    std::string OutputFolder() const;

    // The first show refreshes the input list and the T13 list.
    void FormShow() override;
    // "Set", and leaving the path edit: the input folder again, with the input and T13 lists.
    void SpeedButton1Click();
    void AdvEditPathExit() { SpeedButton1Click(); }
    void sbConvertT2T13Click() { ConvertSelected(TT2Target::T13); }
    void sbConvertT2OIClick() { ConvertSelected(TT2Target::OI); }
    void sbConvertT2BO_CSVClick() { ConvertSelected(TT2Target::CSV); }

    void RefreshInputList();
    void RefreshOutputList(TT2Target target);

    // A conversion is under way; the buttons wait for it.
    bool Busy() const { return FJob.Running(); }
    Timer& SliceTimer() { return FJob.SliceTimer(); }

    // Controls.
    std::string DriveComboBox;
    // Shown as the platform writes paths, so the operator can find the folder.
    std::string AdvEditPath;
    std::vector<std::string> FileListBoxT2;
    // Names of FileListBoxT2 the operator selected.
    std::vector<std::string> SelectedT2;
    std::vector<std::string> FileListBoxT13;
    std::vector<std::string> FileListBoxOI;
    std::vector<std::string> FileListBoxBO_CSV;
    int64_t ProgressMax = 100;
    int64_t ProgressPosition = 0;
    TFrameMemo MemoMessage{"FormConvertT2toT13"};

    // The window's slot.
    std::function<void()> OnChange;

private:
    void ConvertSelected(TT2Target target);
    // One slice of the press: true once every file is done.
    bool Slice();
    // The file's outcome in the memo.
    void EndFile();
    void EndPress();
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    bool FFirstShow = true;
    TSlicedJob FJob;
    TT2Target FTarget = TT2Target::T13;
    // The files of the press still to convert, the first one under way.
    std::vector<std::string> FJobs;
    std::unique_ptr<TT2Converter> FConverter;
    int FFailures = 0;
    int FConverted = 0;
};
