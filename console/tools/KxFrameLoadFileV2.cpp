/*
 * Drives a file chooser with two tabs over files of one extension: the local tab lists a folder's
 * files, and the published tab lists what the host's OnListRemote callback returns. The
 * constructor defines both tables and hooks the HTTP client, whose only transfer is the published
 * list fetched by Refresh; DownloadDone then always relists through ListServerFiles. Apply and
 * double clicks resolve the current row to SelectedFile, first fetching a published file through
 * OnFetchRemote, and report 1 or 2 through OnApply. Publishing copies the chosen file into the
 * per-user folder under a name carrying GroupName and UserName, asks what to do about a name
 * already published, uploads through OnUpload and then removes the copy. SetPage decides which
 * buttons are enabled for the tab, and every change of state is announced through Changed.
 */
#include "console/tools/KxFrameLoadFileV2.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "console/tools/KxUserFolder.h"
#include "foundation/KxFileList.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"

namespace {

// An empty path never exists; any other path is checked by stat on its VolumePath form, so a
// folder counts as well as a file.
bool Exists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(VolumePath(path).c_str(), &st) == 0;
}

bool FolderExists(const std::string& path)
{
    struct stat st {};
    return ::stat(VolumePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An OK-only box is informational and any other set of buttons is a confirmation; captions, when
// given, rename the buttons in order.
TModalResult Ask(const std::string& message, const std::string& caption, TMsgDlgButtons buttons,
                 const std::vector<std::string>& captions = {})
{
    TDialogRequest r;
    r.Message = message;
    r.Caption = caption;
    r.Type = buttons == mbOK ? TMsgDlgType::mtInformation : TMsgDlgType::mtConfirmation;
    r.Buttons = buttons;
    r.Captions = captions;
    return ShowDialog(r);
}

} // namespace

// Cuts off whatever ExtractFileExt finds at the end: "Plan.abc" gives "Plan".
std::string WithoutExtension(const std::string& name) { return name.substr(0, name.size() - ExtractFileExt(name).size()); }

TFrameLoadFileV2::TFrameLoadFileV2(std::string hostName)
    : HostName(std::move(hostName)), HttpCliPublish(CreateHttpClient())
{
    HttpCliPublish->SetMaxRedirects(kMaxRelocations);
    HttpCliPublish->OnDone = [this](const THttpResult& r) { DownloadDone(r); };
    DefineTables(true, true);
    FrameViewLocalDSet.PopupModule.GridName = HostName + "Local";
    FrameViewServerDSet.PopupModule.GridName = HostName + "Published";
    FrameViewLocalDSet.SetDataSet(&LocalTable);
    FrameViewServerDSet.SetDataSet(&ServerTable);
    // On the published tab a current row is what Apply needs (the local tab keeps its
    // buttons enabled).
    FServerObserver = ServerTable.Subscribe([this](TTableChange) {
        if (FPage == TTab::Published && ServerTable.RecordCount() > 0) {
            btnApplyEnabled = true;
            Changed();
        }
    });
    SetPage(TTab::Local);
}

TFrameLoadFileV2::~TFrameLoadFileV2()
{
    // OnDone and the table observer both capture this, so the transfer is aborted and the observer
    // removed before the frame goes.
    HttpCliPublish->Abort();
    ServerTable.Unsubscribe(FServerObserver);
}

void TFrameLoadFileV2::DefineTables(bool local, bool server)
{
    auto hidden = [](TMemField f) {
        f.Visible = false;
        return f;
    };
    auto titled = [](TMemField f, const char* title) {
        f.DisplayLabel = title;
        return f;
    };
    // Field order is the order of the values in AppendRecord below: name, days, date, path and
    // category for local; name, upload date, path and category for published.
    if (local) {
        // The table name carries the extension and the host, so each host and each kind of file
        // has a table of its own name.
        LocalTable.TableName = "LocalTable" + Extension + "_" + HostName;
        LocalTable.DefineFields({titled(MakeField(kFileName, TFieldType::String, 100), "File Name"),
                                 titled(MakeField("DaysOld", TFieldType::Integer), "Days Old"),
                                 titled(MakeField("DateCreated", TFieldType::DateTime), "Date Created"),
                                 hidden(MakeField(kFilePath, TFieldType::String, 255)),
                                 hidden(MakeField("Category", TFieldType::String, 20))});
    }
    if (server) {
        ServerTable.TableName = "ServerTable" + Extension + "_" + HostName;
        ServerTable.DefineFields({titled(MakeField("ServerFileName", TFieldType::String, 100), "Server FileName"),
                                  MakeField("DateUploaded", TFieldType::DateTime),
                                  hidden(MakeField(kFilePath, TFieldType::String, 255)),
                                  hidden(MakeField("Category", TFieldType::String, 20))});
    }
}

void TFrameLoadFileV2::ScanLocalFiles()
{
    DefineTables(true, false);
    ListingInProgress = false;
    StatusBar1.clear();
    if (FolderExists(Folder)) {
        std::vector<TFileEntry> files;
        std::string error;
        if (ListFolderFiles(VolumePath(Folder), files, error)) {
            const TDateTime now = Now();
            const TMemTableUpdate update(LocalTable);
            for (const TFileEntry& f : files) {
                // Only names ending with "." + Extension are listed, and each name is shown
                // without that ending.
                if (!HasExtension(f.Name, "." + Extension, false))
                    continue;
                // Days old is the whole number of days since the last change, cut down: a file
                // changed 2.7 days ago shows 2. The path keeps the folder as written plus a
                // backslash, and the category stays empty.
                LocalTable.AppendRecord({WithoutExtension(f.Name), static_cast<int64_t>(std::trunc(now - f.Modified)),
                                         f.Modified, Folder + "\\" + f.Name, std::string()});
            }
        } else {
            StatusBar1 = "Error in fetching local files";
        }
    } else {
        // The real folder, once: the per-user folder's two backslashes in a row are one.
        StatusBar1 = std::filesystem::path(VolumePath(Folder)).lexically_normal().string() + " does not exist.";
    }
    LocalTable.First();
    FrameViewLocalDSet.FitColumns();
    // The published list is emptied and the local tab shown, so a scan always lands on fresh local
    // rows.
    ServerTable.EmptyTable();
    SetPage(TTab::Local);
    // Rename and delete need a row to act on.
    btnRenameEnabled = btnDeleteFilesEnabled = LocalTable.RecordCount() > 0;
    Changed();
}

void TFrameLoadFileV2::ListServerFiles(const std::string& category, bool keep)
{
    btnRefreshEnabled = false;
    // With keep set, the rows are appended to those already there and the current row is left
    // alone; otherwise the fields are defined afresh and the first row becomes current.
    if (!keep)
        DefineTables(false, true);
    ListingInProgress = true;
    std::vector<std::string> lines;
    // ListingInProgress stays true when no callback is set or the callback reports failure, which
    // keeps Refresh off the next time SetPage shows the published tab.
    if (OnListRemote && OnListRemote(Extension, lines)) {
        const TMemTableUpdate update(ServerTable);
        for (const std::string& line : lines) {
            std::vector<std::string> parts;
            SplitToList(',', line, parts);
            // Each line is "name.ext,uploaded", and lines with other extensions are skipped. An
            // upload time that does not parse (0) is stored as no value, not as a zero date.
            if (ExtractFileExt(parts[0]) != "." + Extension)
                continue;
            const TDateTime uploaded = parts.size() > 1 ? ParseDateMultiFormat(parts[1]) : 0;
            ServerTable.AppendRecord({WithoutExtension(parts[0]), uploaded != 0 ? TFieldValue(uploaded) : TFieldValue(),
                                      Folder + "\\" + parts[0], category});
        }
        ListingInProgress = false;
    }
    if (OnLastError) {
        std::string error;
        OnLastError(error);
        // The status text comes from the host's last error, when the host offers one; an empty
        // error means the listing worked.
        StatusBar1 = error.empty() ? "FTP Status : Connected" : "FTP Status : Error (" + error + ")";
    }
    if (!keep)
        ServerTable.First();
    FrameViewServerDSet.FitColumns();
    btnRefreshEnabled = true;
    Changed();
}

void TFrameLoadFileV2::ShowAppend(bool show)
{
    chkAppendVisible = show;
    Changed();
}

void TFrameLoadFileV2::chkAppendClick(bool on)
{
    AppendChosen = on;
    if (OnAppendChanged)
        OnAppendChanged(on);
}

void TFrameLoadFileV2::SetPage(TTab tab)
{
    FPage = tab;
    const bool local = tab == TTab::Local;
    btnPublishEnabled = btnApplyEnabled = btnDeleteFilesEnabled = btnRenameEnabled = local;
    // On the published tab every button but Refresh is off until the table changes with rows in it
    // (see the observer); Refresh stays off while a listing or a list download is still running.
    if (!local)
        btnRefreshEnabled = !ListingInProgress && !HttpCliPublish->Busy();
    Changed();
}

// ---- Choosing ----

int TFrameLoadFileV2::ApplyResult()
{
    if (FPage == TTab::Local) {
        const int32_t row = LocalTable.CurrentRow();
        if (row >= 0)
            SelectedFile = LocalTable.DisplayText(row, kFilePath);
    } else {
        const int32_t row = ServerTable.CurrentRow();
        if (row >= 0 && OnFetchRemote) {
            const std::string path = ServerTable.DisplayText(row, kFilePath);
            const std::string name = ExtractFileName(path);
            // The file is fetched into the folder its path names, under its own name, and counts
            // as chosen only when the fetch succeeds.
            if (OnFetchRemote(name, name, ExtractFilePath(path)))
                SelectedFile = path;
        }
    }
    // Returns 1 when SelectedFile names something that exists, else 2; without a current row
    // SelectedFile keeps its earlier value, so the result may still be 1.
    return Exists(SelectedFile) ? 1 : 2;
}

void TFrameLoadFileV2::btnApplyClick()
{
    TypeAhead.clear();
    // A real choice clears any earlier New Watch request and the type-ahead; a double click on the
    // published tab clears neither.
    NewWatch = false;
    const int result = ApplyResult();
    if (OnApply)
        OnApply(result);
}

void TFrameLoadFileV2::LocalDblClick() { btnApplyClick(); }

void TFrameLoadFileV2::ServerDblClick()
{
    const int result = ApplyResult();
    if (OnApply)
        OnApply(result);
}

void TFrameLoadFileV2::LocalKeyPress(char key)
{
    // Type-ahead holds at most five characters: with five already, the next letter starts over, so
    // "abcde" followed by "f" leaves "f".
    if (TypeAhead.size() > 4)
        TypeAhead.clear();
    // A digit from 1 to 9 picks that row in the order shown and applies it at once; a digit beyond
    // the row count does nothing.
    if (key >= '1' && key <= '9') {
        const int32_t n = key - '0';
        if (LocalTable.RecordCount() >= n) {
            LocalTable.SetRecNo(n - 1);
            btnApplyClick();
        }
        return;
    }
    if (key == kBackspace) {
        if (!TypeAhead.empty())
            TypeAhead.pop_back();
        return;
    }
    // Any key other than a letter, '0', or the digits and backspace handled above resets the
    // search.
    if (!std::isalpha(static_cast<unsigned char>(key)) && key != '0') {
        TypeAhead.clear();
        return;
    }
    TypeAhead += key;
    LocalTable.First();
    // The first shown row whose file name starts with the typed text becomes current; when none
    // matches, the first row stays current.
    for (int32_t pos = 0; pos < LocalTable.RecordCount(); ++pos) {
        if (StartsWithText(LocalTable.DisplayText(LocalTable.RowAt(pos), kFileName), TypeAhead)) {
            LocalTable.SetRecNo(pos);
            break;
        }
    }
}

void TFrameLoadFileV2::ButtonNewWatchClick()
{
    // New Watch reports 1 without looking at any row, so the host learns of this choice from
    // NewWatch.
    NewWatch = true;
    if (OnApply)
        OnApply(1);
}

void TFrameLoadFileV2::btnCancelClick()
{
    if (OnCancel)
        OnCancel();
}

// ---- Deleting and renaming ----

void TFrameLoadFileV2::btnDeleteFilesClick()
{
    TMemTable& table = CurrentTable();
    // Nothing is deleted without rows or a yes, but OnAfterDelete is still called in every case.
    if (table.RecordCount() > 0 &&
        Ask("Are you sure you want to delete the file?", "Delete File", mbYesNo) == TModalResult::mrYes) {
        if (FPage == TTab::Local) {
            const std::string path = LocalTable.DisplayText(LocalTable.CurrentRow(), kFilePath);
            // The row is removed only when the file was there to delete.
            if (Exists(path)) {
                ::unlink(VolumePath(path).c_str());
                // The settings files that belong to it: the same name with their extension.
                for (const char* companion : {".ColSetV3", ".GridSetv4"}) {
                    const std::string other = WithoutExtension(path) + companion;
                    if (Exists(other))
                        ::unlink(VolumePath(other).c_str());
                }
                LocalTable.DeleteRecord();
            }
        } else {
            const std::string path = ServerTable.DisplayText(ServerTable.CurrentRow(), kFilePath);
            // Only files whose name marks them as the operator's own may be deleted from the
            // server; the delete button then stays off until SetPage turns it back on.
            if (OwnFile(ExtractFileName(path))) {
                if (OnDeleteRemote)
                    OnDeleteRemote(path);
                // A copy at the same path on this machine is deleted along with the published
                // file, and only then is the row removed.
                if (ServerTable.RecordCount() > 0 && Exists(path)) {
                    ::unlink(VolumePath(path).c_str());
                    ServerTable.DeleteRecord();
                }
                btnDeleteFilesEnabled = false;
            }
        }
        Changed();
    }
    if (OnAfterDelete)
        OnAfterDelete();
}

bool TFrameLoadFileV2::OwnFile(const std::string& fileName) const
{
    // The stem is the name up to its first dot and must end with UserName: "Plan_G_bob.abc" with
    // user "bob" counts as own, and with an empty UserName every file does.
    const std::string stem = fileName.substr(0, fileName.find('.'));
    return stem.size() >= UserName.size() && stem.compare(stem.size() - UserName.size(), UserName.size(), UserName) == 0;
}

void TFrameLoadFileV2::btnRenameClick()
{
    if (FPage == TTab::Local && LocalTable.RecordCount() > 0 && OnRename)
        OnRename(LocalTable.DisplayText(LocalTable.CurrentRow(), kFilePath));
}

// ---- Publishing ----

std::string TFrameLoadFileV2::PublishCopy(const std::string& file, bool stamp)
{
    const std::string name = ExtractFileName(file);
    std::string copy = WithoutExtension(name);
    // The stamp format itself starts with "_", so a stamped copy has two underscores before the
    // stamp.
    if (stamp)
        copy += "_" + FormatDateTime("_yymmdd_hhnnss", Now());
    // Example without a stamp: "Plan.abc" with group "G" and user "u" becomes "Plan_G_u.abc" in
    // the per-user folder.
    copy += "_" + GroupName + "_" + UserName + ExtractFileExt(name);
    const std::string target = GetPersonalFolder(copy);
    const std::string path = VolumePath(target);
    // A copy made before is kept and used; a link or anything else at its name is none, and
    // the write refuses it.
    if (FileExists(path) && NonFileAt(path).empty())
        return target;
    // The folder is made first; a failed read or write is shown to the operator and returns an
    // empty name, which callers treat as a stop.
    CheckOrMakeFullPath(target);
    std::string bytes, error;
    if (ReadWholeFile(VolumePath(file), bytes, error) && WriteWholeFile(path, bytes, error))
        return target;
    Ask("Cannot copy " + VolumePath(file) + " to " + path + ": " + error, "Publish File", mbOK);
    return {};
}

bool TFrameLoadFileV2::PrepareUpload()
{
    const std::string file = SelectedFile;
    // A file of this kind is published as it is, under its own name.
    const bool asItIs = ExtractFileExt(file) == kAsItIsExt;
    if (!asItIs) {
        SelectedFile = PublishCopy(file, false);
        if (SelectedFile.empty())
            return false;
    }
    std::vector<std::string> lines;
    const std::string ext = ExtractFileExt(SelectedFile);
    if (OnListRemote)
        OnListRemote(Trim(ext.empty() ? ext : ext.substr(1)), lines);
    const std::string name = UpperCase(ExtractFileName(SelectedFile));
    bool published = false;
    for (const std::string& line : lines) {
        std::vector<std::string> parts;
        SplitToList(',', line, parts);
        // Names are compared without letter case and against the whole published name, extension
        // included.
        published = published || UpperCase(parts[0]) == name;
    }
    if (!published)
        return true;
    const std::string fileName = LocalTable.DisplayText(LocalTable.CurrentRow(), kFileName);
    if (asItIs)
        return Ask("Local File with same name already uploaded. Do you want overwrite " + fileName + "?",
                   "Publish File", mbOKCancel, {"Overwrite", "Cancel"}) == TModalResult::mrOk;
    const TModalResult answer =
        Ask("Local File with same name already uploaded. Do you want to append Datetime in " + fileName + "?", "Publish File",
            mbYesNoCancel, {"Append", "Overwrite", "Cancel"});
    // The second button, "Overwrite", answers no: the unstamped copy is uploaded over the
    // published one.
    if (answer == TModalResult::mrNo)
        return true;
    if (answer != TModalResult::mrYes)
        return false;
    ::unlink(VolumePath(SelectedFile).c_str());
    SelectedFile = PublishCopy(file, true);
    return !SelectedFile.empty();
}

void TFrameLoadFileV2::btnPublishClick()
{
    if (FPage != TTab::Local)
        return;
    if (LocalTable.RecordCount() == 0) {
        Ask("No File To Publish", "Publish File", mbOK);
        return;
    }
    const int32_t row = LocalTable.CurrentRow();
    const std::string fileName = LocalTable.DisplayText(row, kFileName);
    // SelectedFile is set before the question so that PrepareUpload works on this row's path.
    SelectedFile = LocalTable.DisplayText(row, kFilePath);
    if (Ask("Are you sure you want to publish " + fileName + " file?", "Publish File", mbYesNo) != TModalResult::mrYes)
        return;
    if (!PrepareUpload() || !OnUpload)
        return;
    if (OnUpload(SelectedFile)) {
        Ask("File " + fileName + " published successfully", "Publish File", mbOK);
        // The prepared copy goes; a file published as it is stays.
        if (SelectedFile != LocalTable.DisplayText(row, kFilePath))
            ::unlink(VolumePath(SelectedFile).c_str());
        // The published list is read again so the new file shows up; on failure, the host's last
        // error, if any, is added to the message.
        ListServerFiles("", false);
        return;
    }
    std::string message = "Error uploading " + fileName;
    if (OnLastError) {
        std::string error;
        OnLastError(error);
        message += ": " + error;
    }
    Ask(message, "Publish File", mbOK);
}

// ---- The published list ----

std::string TFrameLoadFileV2::DownloadListFileName()
{
    // The list always lands in this one place on the executable's drive, the same for every
    // HostName.
    return VolumePath(GetExeDrive() + "\\Harnel7\\Import\\DownLoadPublishFileList.txt");
}

void TFrameLoadFileV2::btnRefreshClick()
{
    if (HttpCliPublish->Busy())
        return;
    btnRefreshEnabled = false;
    Changed();
    const std::string target = DownloadListFileName();
    ::unlink(target.c_str());
    CheckOrMakeFullPath(target);
    std::string error;
    // A request the client refuses at once goes through DownloadDone like a failed transfer, so
    // relisting and re-enabling Refresh happen in one place.
    if (!HttpCliPublish->Get(Trim(ListURL), target, error))
        DownloadDone(RefusedGet(error));
}

void TFrameLoadFileV2::DownloadDone(const THttpResult& r)
{
    // Anything but a whole 200 answer is a failed download, a page of another status included.
    std::string error;
    // Example: a 404 answer reports "404" followed by the server's reason text, while a transport
    // error or time-out reports the client's own text instead.
    if (r.Error != 0 || r.TimedOut)
        error = r.ErrorText;
    else if (r.Status != 200)
        error = std::to_string(r.Status) + " " + r.Reason;
    if (!error.empty() && OnShowError)
        OnShowError("Download publish File", "Error", error);
    // The list is read again even after an error.
    ListServerFiles("", false);
}
