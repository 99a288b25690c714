// TFrameLoadFileV2: the file picker. Its "Local Files" tab lists one folder's files of one
// extension; its "Published Files" tab lists what the host reports as published on a server.
// The operator picks a file (Apply, a double-click, a digit key), deletes one with its
// settings companions, asks the host to rename one, or publishes one through the host's
// upload slot. Everything that concerns a server goes through slots the host plants, but for
// "Refresh", which downloads the list file at ListURL through the frame's own HTTP client
// (given the proxy settings like every client) and reports a failed download to OnShowError.
// With no server slot planted the published list stays empty and publishing ends once the
// copy is prepared.
//
// Folders and paths are written as the system writes them ("C:\...\Logs") and read through
// the path rules; a listed file's path is the folder, a backslash and its name. A folder
// that does not exist is named in the status bar by its real path.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/tools/KxFrameViewDSetRosi.h"
#include "console/tools/KxMemTable.h"
#include "platform/Http.h"

class TFrameLoadFileV2 {
public:
    using TLogSlot = std::function<void(const std::string& section, const std::string& type, const std::string& message)>;
    enum class TTab { Local, Published };
    // Fields the frame reads, by name: column settings may move them.
    static constexpr const char* kFileName = "FileName";
    static constexpr const char* kFilePath = "FilePath";
    static constexpr char kBackspace = 8;
    static constexpr char kOtherKey = 0;
    static constexpr int kMaxRelocations = 5;
    // The extension of files published as they are, not as a copy.
    static constexpr const char* kAsItIsExt = ".armV4";

    // hostName names the control holding the frame, for the tables' run-time names.
    explicit TFrameLoadFileV2(std::string hostName);
    ~TFrameLoadFileV2();
    TFrameLoadFileV2(const TFrameLoadFileV2&) = delete;
    TFrameLoadFileV2& operator=(const TFrameLoadFileV2&) = delete;

    // Lists the folder's files of the extension (letter case counts) into the local table.
    void ScanLocalFiles();
    // Fills the published table from OnListRemote; keep: add to what is listed.
    void ListServerFiles(const std::string& category, bool keep);
    // The "Append" box.
    void ShowAppend(bool show);
    void chkAppendClick(bool on);

    // The current tab; the buttons follow it.
    void SetPage(TTab tab);
    TTab Page() const { return FPage; }

    // Choosing.
    void btnApplyClick();
    // 1 when the chosen file exists, 2 when it does not.
    int ApplyResult();
    void LocalDblClick();
    void ServerDblClick();
    // A key in the local list: a digit chooses that row, letters search by name, Backspace
    // takes the last letter back and any other key (say kOtherKey) ends the search.
    void LocalKeyPress(char key);
    void ButtonNewWatchClick();
    void btnCancelClick();

    void btnDeleteFilesClick();
    void btnRenameClick();
    void btnPublishClick();
    // Downloads the list file, then refills the published list; "Refresh" stays disabled
    // until the download has ended.
    void btnRefreshClick();
    // The real path the list file is downloaded to.
    static std::string DownloadListFileName();

    // The copy of a file that is published, in the per-user folder: the name without its
    // extension, with "__" and the time when stamped, "_" + GroupName + "_" + UserName, and
    // the extension. A copy of that name that exists already (a regular file, not a link) is
    // kept and used. The copy is read and made as every file of the system (ReadWholeFile,
    // WriteWholeFile). Empty when the copy fails, said in a box with the reason.
    std::string PublishCopy(const std::string& file, bool stamp);
    // Whether a published file is the user's own: its name up to the first dot ends with
    // UserName (any file when UserName is empty).
    bool OwnFile(const std::string& fileName) const;

    std::string Folder;
    std::string Extension;
    std::string SelectedFile;
    std::string Title;
    std::string UserName;
    std::string GroupName;
    // The address of the published-file list.
    std::string ListURL;
    std::string TypeAhead;
    bool ListingInProgress = false;
    bool NewWatch = false;
    bool AppendChosen = false;
    std::string HostName;

    TMemTable LocalTable{"LocalTable"};
    TMemTable ServerTable{"ServerTable"};
    TFrameViewDSetRosi FrameViewLocalDSet;
    TFrameViewDSetRosi FrameViewServerDSet;
    std::string StatusBar1;
    std::unique_ptr<HttpClient> HttpCliPublish;

    // Buttons.
    bool btnApplyEnabled = true;
    bool btnPublishEnabled = true;
    bool btnDeleteFilesEnabled = true;
    bool btnRenameEnabled = true;
    bool btnRefreshEnabled = true;
    bool chkAppendVisible = false;

    // Slots. The error log's entry points are planted when the frame is made.
    TLogSlot OnShowError;
    TLogSlot OnLogError;
    std::function<void(int result)> OnApply;
    std::function<void()> OnCancel;
    std::function<void()> OnAfterDelete;
    std::function<void(const std::string& filePath)> OnRename;
    std::function<void(bool)> OnAppendChanged;
    std::function<void(const std::string& filePath)> OnDeleteRemote;
    std::function<bool(const std::string& name, const std::string& sameName, const std::string& folder)> OnFetchRemote;
    std::function<bool(const std::string& preparedCopy)> OnUpload;
    std::function<bool(const std::string& extension, std::vector<std::string>& lines)> OnListRemote;
    std::function<void(std::string& error)> OnLastError;
    // The window follows the frame.
    std::function<void()> OnChange;

private:
    TMemTable& CurrentTable() { return FPage == TTab::Local ? LocalTable : ServerTable; }
    void DefineTables(bool local, bool server);
    // Prepares SelectedFile for an upload; false when the operator stops it.
    bool PrepareUpload();
    void DownloadDone(const THttpResult& result);
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    TTab FPage = TTab::Local;
    int FServerObserver = 0;
};

// The name without its trailing extension ("a.errata.err" -> "a.errata").
std::string WithoutExtension(const std::string& name);
