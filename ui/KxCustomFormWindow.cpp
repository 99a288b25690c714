#include "ui/KxCustomFormWindow.h"

#include <QShortcut>

#include "ui/KxFormBinding.h"

TFormCustomWindow::TFormCustomWindow(TFormCustom& form, QWidget* parent)
    : QWidget(parent, Qt::Window | (form.StayOnTop ? Qt::WindowStaysOnTopHint : Qt::Widget)),
      FForm(form), FBinding(new TFormBinding(this, form))
{
    // A window shortcut sees the key before the focused control does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { FForm.FormKeyPress(TFormCustom::kEscape); });
    FBinding->OnActivate = [this] { FForm.FormActivate(MonitorBounds(this)); };
    // A form shown modally keeps the other windows from input while it is up.
    form.OnVisibleChanged = [this](bool visible) {
        if (visible)
            setWindowModality(FForm.IsModal() ? Qt::ApplicationModal : Qt::NonModal);
        FBinding->SetVisible(visible);
    };
    FBinding->Sync();
}
