#include "ui/KxTick2BuilderWindow.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include "ui/KxFormBinding.h"
#include "ui/KxFrameDumpFileView.h"
#include "ui/KxFrameMemoView.h"

TFormTick2BuilderWindow::TFormTick2BuilderWindow(TFormTick2Builder& form, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    auto* binding = new TFormBinding(this, form);
    binding->OnActivate = [&form] { form.FormActivate(); };
    auto* files = new QFormLayout;
    files->addRow("T2", new TFrameDumpFileView(form.FrameDumpT2, this));
    files->addRow("OHL", new TFrameDumpFileView(form.FrameDumpOHL, this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(files);
    layout->addWidget(new TFrameMemoView(form.FrameMemo, this), 1);
    binding->Sync();
}
