#include "ui/tools/KxDownloadMastersWindow.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/KxFormControls.h"
#include "ui/KxFrameMemoView.h"
#include "ui/tools/KxFrameViewDSetRosiView.h"
#include "ui/tools/KxMemTableModel.h"

TFormDownloadMastersWindow::TFormDownloadMastersWindow(TFormDownloadMasters& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FServer(new QComboBox(this)), FRefresh(new QPushButton("Refresh Latest Masters", this)),
      FDownload(new QPushButton("Download Latest Masters", this)), FStop(new QPushButton("Stop", this)),
      FGrid(new TFrameViewDSetRosiView(form.FrameViewDSetRosi, this))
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

    connect(FGrid->Grid(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        FForm.GridCellClick(index.row(), FGrid->Model()->FieldOf(index.column()));
    });
    QMenu* popup = FGrid->PopupMenu();
    QAction* first = popup->actions().value(0);
    QAction* markAll = new QAction("Mark All", popup);
    QAction* unmarkAll = new QAction("Unmark All", popup);
    markAll->setObjectName("MarkAll1");
    unmarkAll->setObjectName("UnmarkAll1");
    connect(markAll, &QAction::triggered, this, [this] { FForm.MarkAll1Click(); });
    connect(unmarkAll, &QAction::triggered, this, [this] { FForm.UnmarkAll1Click(); });
    popup->insertActions(first, {markAll, unmarkAll});
    popup->insertSeparator(first);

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
}
