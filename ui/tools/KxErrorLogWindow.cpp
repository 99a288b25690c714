#include "ui/tools/KxErrorLogWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/KxFormControls.h"
#include "ui/tools/KxFrameViewDSetRosiView.h"

TFormErrorLogWindow::TFormErrorLogWindow(TFormErrorLog& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FGrid(new TFrameViewDSetRosiView(form.FrameViewDSetRosi, this)),
      FPopup(new QCheckBox("Popup on Errors?", this))
{
    setMinimumSize(600, 200);
    FPopup->setObjectName("CheckBoxPopup");
    FPopup->setChecked(form.CheckBoxPopup);
    connect(FPopup, &QCheckBox::clicked, this, [this](bool on) { FForm.CheckBoxPopup = on; });

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* caption, const char* name, void (TFormErrorLog::*click)()) {
        AddButton(this, buttons, caption, name, [this, click] { (FForm.*click)(); });
    };
    button("Clear Screen", "btnClearLog", &TFormErrorLog::btnClearLogClick);
    button("Clear Non-error Logs", "btnClearNonErrorLogs", &TFormErrorLog::btnClearNonErrorLogsClick);
    button("Previous Logs", "btnOpenLog", &TFormErrorLog::btnOpenLogClick);
    button("Delete", "btnReset", &TFormErrorLog::btnResetClick);
    button("Save As", "btnSaveAs", &TFormErrorLog::btnSaveAsClick);
    buttons->addStretch(1);
    buttons->addWidget(FPopup);
    button("Close Application", "btnClsApps", &TFormErrorLog::btnClsAppsClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FGrid, 1);
    layout->addLayout(buttons);
    if (form.Bounds.Width <= 0)
        resize(760, 320);
}

void TFormErrorLogWindow::showEvent(QShowEvent* event)
{
    if (!FCentred && FForm.Bounds.Width <= 0 && parentWidget()) {
        const QRect p = parentWidget()->window()->geometry();
        move(p.center() - rect().center());
    }
    FCentred = true;
    TFormCustomWindow::showEvent(event);
}
