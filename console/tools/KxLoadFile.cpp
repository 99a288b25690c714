#include "console/tools/KxLoadFile.h"

#include <sys/stat.h>

#include "console/tools/KxShowErrorLog.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

TFormLoadFile::TFormLoadFile(TFormErrorLog* errorLog) : TFormCustom("FormLoadFile")
{
    Caption = kCaption;
    TFrameLoadFileV2& f = FrameLoadFile;
    if (errorLog) {
        f.OnShowError = [errorLog](const std::string& s, const std::string& t, const std::string& m) {
            errorLog->LogErrorAndShow(s, t, m);
        };
        f.OnLogError = [errorLog](const std::string& s, const std::string& t, const std::string& m) {
            errorLog->LogError(s, t, m);
        };
    }
    f.OnApply = [this](int result) {
        EndModal(AlwaysAccept || result == 1 ? TModalResult::mrOk : TModalResult::mrCancel);
    };
    f.OnCancel = [this] { EndModal(TModalResult::mrCancel); };
    // "Delete File" keeps the dialog open.
    f.OnAfterDelete = [this] { ModalResult = TModalResult::mrNone; };
    f.OnRename = [this](const std::string& path) { Rename(path); };
    f.OnAppendChanged = [this](bool on) { AppendChosen = on; };
}

void TFormLoadFile::SetTitle(const std::string& title)
{
    FrameLoadFile.Title = title;
    Caption = title;
    if (OnChange)
        OnChange();
}

void TFormLoadFile::FormShow()
{
    SearchText.clear();
    EditSearch.clear();
    PageChange(FrameLoadFile.Page());
    if (OnChange)
        OnChange();
}

void TFormLoadFile::PageChange(TFrameLoadFileV2::TTab tab)
{
    FrameLoadFile.SetPage(tab);
    TMemTable& table = tab == TFrameLoadFileV2::TTab::Local ? FrameLoadFile.LocalTable : FrameLoadFile.ServerTable;
    table.SetFiltered(false);
}

void TFormLoadFile::EditSearchChange(const std::string& text)
{
    EditSearch = text;
    SearchText = text;
    const bool local = FrameLoadFile.Page() == TFrameLoadFileV2::TTab::Local;
    TMemTable& table = local ? FrameLoadFile.LocalTable : FrameLoadFile.ServerTable;
    table.SetFiltered(false);
    if (Trim(SearchText).empty() || table.RecordCount() == 0)
        return;
    table.SetFilter(std::string(local ? "FileName" : "ServerFileName") + " like " +
                    QuotedFilterText("%" + SearchText + "%"));
    table.SetFiltered(true);
}

void TFormLoadFile::FormClose()
{
    AlwaysAccept = false;
    FrameLoadFile.ShowAppend(false);
    TFormCustom::FormClose();
}

void TFormLoadFile::Rename(const std::string& filePath)
{
    struct stat st {};
    if (::stat(VolumePath(filePath).c_str(), &st) != 0)
        return;
    FormRenameFile.Start(filePath);
    FormRenameFile.ShowModal([this](TModalResult result) {
        if (result != TModalResult::mrOk)
            return;
        ShowMessage("Rename Successful");
        FrameLoadFile.ScanLocalFiles();
    });
}
