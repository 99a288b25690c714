#include "ui/KxMsgServerWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/KxConnectionControls.h"
#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"
#include "ui/KxPlainText.h"

TFormMsgServerWindow::TFormMsgServerWindow(TFormMsgServer& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form)
{
    auto* binding = new TFormBinding(this, form);
    auto* page = new QWidget(this);
    FShowIn = new TBoolCheckBox("Show In", "CheckBoxShowIn", form.CheckBoxShowIn, page);
    FShowOut = new TBoolCheckBox("Show Out", "CheckBoxShowOut", form.CheckBoxShowOut, page);
    FTemplate = new TStringEdit("EditMsgTemplate", form.EditMsgTemplate, page);
    FApply = new TBoolCheckBox("Apply", "CheckBoxApply", form.CheckBoxApply, page);
    auto* clear = new QPushButton("Clear", page);
    clear->setObjectName("ButtonClear");
    connect(clear, &QPushButton::clicked, this, [this] { FForm.ButtonClearClick(); });
    FBytesRemoved = NewPlainLabel(page);
    FBytesRemoved->setObjectName("LabelBytesRemoved");

    auto* row = new QHBoxLayout;
    row->addWidget(FShowIn);
    row->addWidget(FShowOut);
    row->addWidget(NewPlainLabel(page, "Msg Template"));
    row->addWidget(FTemplate);
    row->addWidget(FApply);
    row->addWidget(clear);
    row->addStretch(1);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(row);
    pageLayout->addWidget(new TLogLinesView(form.MemoFlow, "MemoFlow", page), 1);
    pageLayout->addWidget(FBytesRemoved);

    auto* tabs = new QTabWidget(this);
    tabs->addTab(page, "Messageflow");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    RefreshWhileShown(this, FTimer, [this] { Refresh(); });
    Refresh();
    binding->Sync();
}

void TFormMsgServerWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    FShowIn->Refresh();
    FShowOut->Refresh();
    FApply->Refresh();
    FTemplate->Refresh();
    FBytesRemoved->setText(QString::fromStdString(FForm.LabelBytesRemoved));
}
