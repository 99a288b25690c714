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
    auto button = [this, buttons](const char* caption, const char* name, std::function<void()> click) {
        AddButton(this, buttons, caption, name, std::move(click));
    };
    button("Clear Screen", "btnClearLog", [this] { FForm.btnClearLogClick(); });
    button("Clear Non-error Logs", "btnClearNonErrorLogs", [this] { FForm.btnClearNonErrorLogsClick(); });
    button("Previous Logs", "btnOpenLog", [this] { FForm.btnOpenLogClick(); });
    button("Delete", "btnReset", [this] { FForm.btnResetClick(); });
    button("Save As", "btnSaveAs", [this] { FForm.btnSaveAsClick(); });
    buttons->addStretch(1);
    buttons->addWidget(FPopup);
    button("Close Application", "btnClsApps", [this] { FForm.btnClsAppsClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FGrid, 1);
    layout->addLayout(buttons);
    if (form.Bounds.Width <= 0)
        resize(760, 320);
}
