#include "ui/KxFrameMemoView.h"

#include <QFileDialog>
#include <QMenu>
#include <QVBoxLayout>

#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "ui/KxLinesMemo.h"

TFrameMemoView::TFrameMemoView(TFrameMemo& memo, QWidget* parent)
    : QWidget(parent), FModel(memo), FMemo(new TLinesMemo(memo.Lines(), Qt::black, Qt::cyan, this)),
      FMenu(new QMenu(this))
{
    setObjectName("FrameMemo");
    FMemo->setObjectName("MemoC");
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FMemo);

    FMenu->addAction("Clear", [this] { FModel.Clear1Click(); });
    FMenu->addSeparator();
    FMenu->addAction("Save", [this] { Save1Click(); });
    FMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FMenu->popup(FMemo->mapToGlobal(at)); });

    FModel.OnChange = [this](TMemoChange change) { FMemo->Follow(change); };
}

TFrameMemoView::~TFrameMemoView() { FModel.OnChange = nullptr; }

void TFrameMemoView::Save1Click()
{
    QFileDialog dialog(this, "Save", QString::fromStdString(VolumePath("\\Harnel7\\Personal\\")),
                       "Csv files (*.Csv)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("Csv");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string file = dialog.selectedFiles().first().toStdString();
    if (!FModel.SaveToFile(file))
        ShowMessage("Cannot write " + file);
}
