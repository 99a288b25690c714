// The "Rename File" dialog: "Old Name" (read only), "New Name", "Rename" and "Cancel". It
// closes with OK once the form renamed the file. The form must outlive the dialog.
#pragma once

#include <QDialog>

#include "console/tools/KxRenameFile.h"

class QLineEdit;

class TFormRenameFileDialog : public QDialog {
public:
    explicit TFormRenameFileDialog(TFormRenameFile& form, QWidget* parent = nullptr);

    QLineEdit* NewName() const { return FNewName; }
    void ButtonRenameClick();

private:
    TFormRenameFile& FForm;
    QLineEdit* FNewName;
};
