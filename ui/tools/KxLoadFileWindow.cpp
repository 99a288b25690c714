#include "ui/tools/KxLoadFileWindow.h"

#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/tools/KxFrameLoadFileV2View.h"
#include "ui/tools/KxFrameViewDSetRosiView.h"
#include "ui/tools/KxRenameFileDialog.h"

TFormLoadFileWindow::TFormLoadFileWindow(TFormLoadFile& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FSearch(new QLineEdit(this)),
      FFrame(new TFrameLoadFileV2View(form.FrameLoadFile, this))
{
    FSearch->setObjectName("EditSearch");
    FSearch->setPlaceholderText("Search for specific file");
    FSearch->setToolTip("Search for specific file");
    connect(FSearch, &QLineEdit::textEdited, this, [this](const QString& text) { FForm.EditSearchChange(text.toStdString()); });
    FFrame->OnPageChange = [this](TFrameLoadFileV2::TTab tab) { FForm.PageChange(tab); };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSearch);
    layout->addWidget(FFrame, 1);
    if (form.Bounds.Width <= 0)
        resize(560, 420);
    new TFormRenameFileWindow(form.FormRenameFile, this);
    form.OnChange = [this] { Refresh(); };
    Refresh();
}

TFormLoadFileWindow::~TFormLoadFileWindow() { FForm.OnChange = nullptr; }

void TFormLoadFileWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    if (FSearch->text().toStdString() != FForm.EditSearch)
        FSearch->setText(QString::fromStdString(FForm.EditSearch));
}

void TFormLoadFileWindow::showEvent(QShowEvent* event)
{
    FFrame->Refresh();
    FFrame->LocalGrid()->Grid()->setFocus();
    TFormCustomWindow::showEvent(event);
}
