#include "ui/tools/KxRenameFileDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TFormRenameFileDialog::TFormRenameFileDialog(TFormRenameFile& form, QWidget* parent)
    : QDialog(parent), FForm(form), FNewName(new QLineEdit(QString::fromStdString(form.EditNewName), this))
{
    setObjectName(QString::fromStdString(form.Name));
    setWindowTitle(QString::fromStdString(form.Caption));
    auto* oldName = new QLineEdit(QString::fromStdString(form.EditOldName), this);
    oldName->setReadOnly(true);
    oldName->setMinimumWidth(520);
    FNewName->setObjectName("EditNewName");
    auto* rename = new QPushButton("Rename", this);
    rename->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    connect(rename, &QPushButton::clicked, this, [this] { ButtonRenameClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* fields = new QFormLayout;
    fields->addRow("Old Name", oldName);
    fields->addRow("New Name", FNewName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(rename);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

void TFormRenameFileDialog::ButtonRenameClick()
{
    FForm.EditNewName = FNewName->text().toStdString();
    if (FForm.ButtonRenameClick())
        accept();
}
