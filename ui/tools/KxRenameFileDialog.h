// The "Rename File" window: "Old Name" (read only), "New Name", "Rename" and "Cancel"; modal
// while its form is shown modally. The form must outlive the window.
#pragma once

#include "console/tools/KxRenameFile.h"
#include "ui/KxCustomFormWindow.h"

class QLineEdit;

class TFormRenameFileWindow : public TFormCustomWindow {
public:
    explicit TFormRenameFileWindow(TFormRenameFile& form, QWidget* parent = nullptr);

    void ButtonRenameClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFormRenameFile& FForm;
    QLineEdit* FOldName;
    QLineEdit* FNewName;
};
