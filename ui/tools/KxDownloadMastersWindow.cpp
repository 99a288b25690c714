#include "ui/tools/KxDownloadMastersWindow.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/KxFormControls.h"
#include "ui/KxFrameMemoView.h"

namespace {

constexpr const char* kHeaders[] = {"Sel", "Master FileName", "Path", "Date Time", "Prev DateTime", "Size"};

} // namespace

TDownloadMastersModel::TDownloadMastersModel(TFormDownloadMasters& form, QObject* parent)
    : QAbstractTableModel(parent), FForm(form), FRows(form.Rows.size())
{
}

int TDownloadMastersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows);
}

int TDownloadMastersModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TDownloadMastersModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || static_cast<size_t>(index.row()) >= FForm.Rows.size())
        return {};
    const TMasterRow& r = FForm.Rows[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case Sel: return r.Sel == 1 ? "Yes" : "No";
    case FileName: return QString::fromStdString(r.FileName);
    case Path: return QString::fromStdString(r.Path);
    case DateTime: return QString::fromStdString(r.DateTime);
    case PrevDateTime: return QString::fromStdString(r.PrevDateTime);
    case Size: return r.Size;
    default: return {};
    }
}

QVariant TDownloadMastersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    return kHeaders[section];
}

void TDownloadMastersModel::Reload()
{
    if (FRows != FForm.Rows.size()) {
        beginResetModel();
        FRows = FForm.Rows.size();
        endResetModel();
    } else if (FRows > 0) {
        emit dataChanged(index(0, 0), index(static_cast<int>(FRows) - 1, ColumnCount - 1));
    }
}

TFormDownloadMastersWindow::TFormDownloadMastersWindow(TFormDownloadMasters& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FModel(new TDownloadMastersModel(form, this)),
      FServer(new QComboBox(this)), FRefresh(new QPushButton("Refresh Latest Masters", this)),
      FDownload(new QPushButton("Download Latest Masters", this)), FStop(new QPushButton("Stop", this)),
      FGrid(new QTableView(this))
{
    FServer->setObjectName("cboServer");
    FServer->addItems({"Server1", "Server2", "Server3"});
    FRefresh->setObjectName("ButtonRefresh");
    FDownload->setObjectName("ButtonDownload");
    FStop->setObjectName("ButtonStop");
    connect(FServer, &QComboBox::activated, this, [this](int index) { FForm.cboServerChange(index); });
    connect(FRefresh, &QPushButton::clicked, this, [this] { FForm.ButtonRefreshClick(); });
    connect(FDownload, &QPushButton::clicked, this, [this] { FForm.ButtonDownloadClick(); });
    connect(FStop, &QPushButton::clicked, this, [this] { FForm.ButtonStopClick(); });

    FGrid->setObjectName("Grid");
    FGrid->setModel(FModel);
    FGrid->setColumnHidden(TDownloadMastersModel::Path, true);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->horizontalHeader()->setStretchLastSection(true);
    connect(FGrid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == TDownloadMastersModel::Sel)
            FForm.GridSelClick(static_cast<size_t>(index.row()));
    });
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* popup = new QMenu(this);
    connect(popup->addAction("Mark All"), &QAction::triggered, this, [this] { FForm.MarkAll1Click(); });
    connect(popup->addAction("Unmark All"), &QAction::triggered, this, [this] { FForm.UnmarkAll1Click(); });
    connect(FGrid, &QTableView::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(FGrid->viewport()->mapToGlobal(at)); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FServer);
    buttons->addWidget(FRefresh);
    buttons->addWidget(FDownload);
    buttons->addWidget(FStop);
    buttons->addStretch(1);
    auto* status = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = NewPanel(this, ("StatusPanel" + std::to_string(i)).c_str());
        status->addWidget(FPanels[i], i == 0 ? 2 : 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(FGrid, 3);
    layout->addWidget(new TFrameMemoView(form.FrameMemo, this), 1);
    layout->addLayout(status);

    form.OnChange = [this] { Refresh(); };
    form.OnOpenFile = [](const std::string& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
    };
    resize(760, 480);
    Refresh();
}

TFormDownloadMastersWindow::~TFormDownloadMastersWindow()
{
    FForm.OnChange = nullptr;
    FForm.OnOpenFile = nullptr;
}

void TFormDownloadMastersWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    FServer->setCurrentIndex(FForm.cboServer);
    FServer->setEnabled(!FForm.ControlsBusy);
    FRefresh->setEnabled(!FForm.ControlsBusy);
    FDownload->setEnabled(!FForm.ControlsBusy);
    FStop->setEnabled(FForm.ControlsBusy);
    for (int i = 0; i < 3; ++i)
        FPanels[i]->setText(QString::fromStdString(FForm.StatusPanels[i]));
    FModel->Reload();
}
