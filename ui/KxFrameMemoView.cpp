#include "ui/KxFrameMemoView.h"

#include <QMenu>
#include <QVBoxLayout>

#include "console/tools/KxFileDialog.h"
#include "foundation/KxUtilsDialog.h"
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
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::TKind::Save;
    request.Title = "Save";
    request.Folder = "\\Harnel7\\Personal\\";
    request.Filter = "Csv files|*.Csv";
    request.DefaultExt = "Csv";
    const std::optional<std::string> file = ExecuteFileDialog(request);
    if (std::string error; file && !FModel.SaveToFile(*file, error))
        ShowMessage("Cannot write " + error);
}
