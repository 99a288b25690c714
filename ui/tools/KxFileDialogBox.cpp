#include "ui/tools/KxFileDialogBox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include <vector>

#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

std::string QtNameFilters(const std::string& filter)
{
    std::vector<std::string> parts;
    SplitToList('|', filter, parts);
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string masks = parts[i + 1];
        for (char& c : masks)
            if (c == ';')
                c = ' ';
        // A description that already names its masks keeps them once.
        std::string name = parts[i];
        if (name.find('(') == std::string::npos)
            name += " (" + masks + ")";
        out += (out.empty() ? "" : ";;") + name;
    }
    return out;
}

std::optional<std::string> RunFileDialog(const TFileDialogRequest& r)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(r.Title));
    const std::string folder = VolumePath(r.Folder);
    QDir().mkpath(QString::fromStdString(folder));
    dialog.setDirectory(QString::fromStdString(folder));
    dialog.setNameFilter(QString::fromStdString(QtNameFilters(r.Filter)));
    dialog.setDefaultSuffix(QString::fromStdString(r.DefaultExt));
    const bool save = r.Kind == TFileDialogRequest::TKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.OverwritePrompt);
    if (!r.FileName.empty())
        dialog.selectFile(QString::fromStdString(r.FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

void InstallFileDialog() { SetFileDialogHandler(RunFileDialog); }
