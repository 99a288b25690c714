// TFormLoadFile ("Load a File"): the modal dialog over the file picker frame, with a search
// box that filters the current tab's list by name. Its user sets the extension, folder, title
// and whether Apply always accepts, refreshes the list and shows it modally; OK means a file
// was chosen (SelectedFile). Made once at start-up and reused; in this system the error log's
// "Previous Logs" uses it.
#pragma once

#include <string>

#include "console/tools/KxFrameLoadFileV2.h"
#include "console/tools/KxRenameFile.h"
#include "foundation/KxCustomForm.h"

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

    // Each showing starts with an empty search on the current tab.
    void FormShow() override;
    // A change of the search box.
    void EditSearchChange(const std::string& text);
    // A change of tab: its filter goes; the search box keeps its text.
    void PageChange(TFrameLoadFileV2::TTab tab);
    // Apply stops accepting always and the "Append" box hides; then the caller hears the
    // result.
    void FormClose() override;

    TFrameLoadFileV2 FrameLoadFile{"FormLoadFile"};
    // The "Rename File" dialog, shown modally by Rename.
    TFormRenameFile FormRenameFile;
    std::string EditSearch;
    std::string SearchText;
    bool AlwaysAccept = false;
    bool AppendChosen = false;
    // The window follows the search box and the caption.
    std::function<void()> OnChange;

private:
    void Rename(const std::string& filePath);
};
