#include "ui/tools/KxRenameFileDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/KxFormControls.h"

TFormRenameFileWindow::TFormRenameFileWindow(TFormRenameFile& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FOldName(new QLineEdit(this)), FNewName(new QLineEdit(this))
{
    FOldName->setReadOnly(true);
    FOldName->setMinimumWidth(520);
    FNewName->setObjectName("EditNewName");
    connect(FNewName, &QLineEdit::returnPressed, this, [this] { ButtonRenameClick(); });
    auto* fields = new QFormLayout;
    fields->addRow("Old Name", FOldName);
    fields->addRow("New Name", FNewName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    AddButton(this, buttons, "Rename", "ButtonRename", [this] { ButtonRenameClick(); });
    AddButton(this, buttons, "Cancel", "ButtonCancel", [this] { FForm.ButtonCancelClick(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

void TFormRenameFileWindow::showEvent(QShowEvent* event)
{
    FOldName->setText(QString::fromStdString(FForm.EditOldName));
    FNewName->setText(QString::fromStdString(FForm.EditNewName));
    FNewName->setFocus();
    TFormCustomWindow::showEvent(event);
}

void TFormRenameFileWindow::ButtonRenameClick()
{
    FForm.EditNewName = FNewName->text().toStdString();
    FForm.ButtonRenameClick();
}
