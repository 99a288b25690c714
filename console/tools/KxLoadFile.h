// TFormLoadFile ("Load a File"): the modal dialog over the file picker frame, with a search
// box that filters the current tab's list by name. Its user sets the extension, folder, title
// and whether Apply always accepts, refreshes the list and shows it; OK means a file was
// chosen (SelectedFile). Made once at start-up and reused; in this system the error log's
// "Previous Logs" uses it.
#pragma once

#include <functional>
#include <string>

#include "console/tools/KxFrameLoadFileV2.h"
#include "console/tools/KxRenameFile.h"
#include "foundation/KxCustomForm.h"
#include "foundation/KxUtilsDialog.h"

class TFormErrorLog;

class TFormLoadFile : public TFormCustom {
public:
    static constexpr const char* kCaption = "Load a File";

    // The frame reports into the error log's entry points (none: nowhere).
    explicit TFormLoadFile(TFormErrorLog* errorLog);

    void SetExtension(const std::string& extension) { FrameLoadFile.Extension = extension; }
    void SetFolder(const std::string& folder) { FrameLoadFile.Folder = folder; }
    void SetTitle(const std::string& title);
    void SetAlwaysAccept(bool on) { AlwaysAccept = on; }
    void ShowAppend(bool show) { FrameLoadFile.ShowAppend(show); }
    // Lists the folder's files; the local list gets the focus.
    void RefreshList() { FrameLoadFile.ScanLocalFiles(); }
    const std::string& SelectedFile() const { return FrameLoadFile.SelectedFile; }

    // Shows the dialog until a button closes it (through OnShowModal); without a window the
    // answer is Cancel.
    TModalResult ShowModal();
    void FormShow();
    // A change of the search box.
    void EditSearchChange(const std::string& text);
    // A change of tab: its filter goes; the search box keeps its text.
    void PageChange(TFrameLoadFileV2::TTab tab);
    void FormClose() override;

    TFrameLoadFileV2 FrameLoadFile{"FormLoadFile"};
    TFormRenameFile FormRenameFile;
    std::string EditSearch;
    std::string SearchText;
    bool AlwaysAccept = false;
    bool AppendChosen = false;
    TModalResult ModalResult = TModalResult::mrNone;

    // The window runs the dialog modally until the form hides.
    std::function<void()> OnShowModal;
    // The window runs the "Rename File" dialog modally; true when it closed with OK.
    std::function<bool(TFormRenameFile&)> OnShowRename;

private:
    void SetModalResult(TModalResult result);
    void Rename(const std::string& filePath);
};
