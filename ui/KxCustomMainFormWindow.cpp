#include "ui/KxCustomMainFormWindow.h"

#include <QVBoxLayout>

#include "ui/KxFormBinding.h"
#include "ui/KxFrameAppInfoView.h"

TFormCustomMainWindow::TFormCustomMainWindow(TFormCustomMain& form, QWidget* parent)
    : QMainWindow(parent), FForm(form)
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    FAppInfo = new TFrameAppInfoView(form.FrameAppInfo1, central);
    FClient = new QWidget(central);
    FClient->setObjectName("ClientArea");
    layout->addWidget(FAppInfo);
    layout->addWidget(FClient, 1);
    setCentralWidget(central);
    (new TFormBinding(this, form))->Sync();
    // The windows reopened at the start open over this one: it comes back on top, its menus
    // within reach.
    form.OnFormsRestored = [this] { RaiseOnceShown(this); };
}

TFormCustomMainWindow::~TFormCustomMainWindow() { FForm.OnFormsRestored = nullptr; }
