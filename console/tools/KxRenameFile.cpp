#include "console/tools/KxRenameFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

TFormRenameFile::TFormRenameFile() : TFormCustom("FormRenameFile") { Caption = kCaption; }

void TFormRenameFile::Start(const std::string& filePath)
{
    EditOldName = filePath;
    EditNewName = ExtractFileName(filePath);
}

std::string TFormRenameFile::CheckNewName(const std::string& name)
{
    if (Trim(name).empty())
        return "Type the new name";
    if (name.find_first_of("/\\") != std::string::npos)
        return "A new name cannot hold a folder separator";
    if (name.find("..") != std::string::npos)
        return "A new name cannot hold \"..\"";
    return {};
}

bool TFormRenameFile::ButtonRenameClick()
{
    const std::string name = Trim(EditNewName);
    std::string problem = CheckNewName(name);
    const std::string from = VolumePath(EditOldName);
    const std::string to = ExtractFilePath(from) + name;
    // Refused by the rename itself, so a file made meanwhile under that name is never replaced.
    if (problem.empty() && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        problem = errno == EEXIST ? name + " exists already"
                                  : "Cannot rename " + EditOldName + ": " + std::strerror(errno);
    if (!problem.empty()) {
        MessageDlg(problem, TMsgDlgType::mtError, mbOK);
        return false;
    }
    EndModal(TModalResult::mrOk);
    return true;
}
