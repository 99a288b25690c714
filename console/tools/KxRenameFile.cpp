#include "console/tools/KxRenameFile.h"

#include <sys/stat.h>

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
    struct stat st {};
    if (problem.empty() && ::stat(to.c_str(), &st) == 0)
        problem = name + " exists already";
    if (problem.empty() && std::rename(from.c_str(), to.c_str()) != 0)
        problem = "Cannot rename " + EditOldName + ": " + std::strerror(errno);
    if (!problem.empty()) {
        MessageDlg(problem, TMsgDlgType::mtError, mbOK);
        return false;
    }
    EndModal(TModalResult::mrOk);
    return true;
}
