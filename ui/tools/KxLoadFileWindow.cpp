#include "ui/tools/KxLoadFileWindow.h"

#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/KxFormBinding.h"
#include "ui/tools/KxFrameLoadFileV2View.h"
#include "ui/tools/KxFrameViewDSetRosiView.h"
#include "ui/tools/KxRenameFileDialog.h"

TFormLoadFileWindow::TFormLoadFileWindow(TFormLoadFile& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), FForm(form), FSearch(new QLineEdit(this)),
      FFrame(new TFrameLoadFileV2View(form.FrameLoadFile, this))
{
    auto* binding = new TFormBinding(this, form);
    FSearch->setObjectName("EditSearch");
    FSearch->setPlaceholderText("Search for specific file");
    FSearch->setToolTip("Search for specific file");
    connect(FSearch, &QLineEdit::textEdited, this, [this](const QString& text) { FForm.EditSearchChange(text.toStdString()); });
    FFrame->OnPageChange = [this](TFrameLoadFileV2::TTab tab) { FForm.PageChange(tab); };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSearch);
    layout->addWidget(FFrame, 1);
    resize(560, 420);

    form.OnShowModal = [this] {
        setWindowTitle(QString::fromStdString(FForm.Caption));
        FSearch->setText(QString::fromStdString(FForm.EditSearch));
        FFrame->Refresh();
        FFrame->LocalGrid()->Grid()->setFocus();
        // Shown again as a modal dialog.
        setVisible(false);
        exec();
    };
    form.OnShowRename = [this](TFormRenameFile& rename) {
        TFormRenameFileDialog dialog(rename, this);
        return dialog.exec() == QDialog::Accepted;
    };
    binding->Sync();
}

TFormLoadFileWindow::~TFormLoadFileWindow()
{
    FForm.OnShowModal = nullptr;
    FForm.OnShowRename = nullptr;
}

void TFormLoadFileWindow::reject()
{
    // Esc: cancelled, through the form.
    FForm.FrameLoadFile.btnCancelClick();
}
