#include "ui/tools/KxFrameLoadFileV2View.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/KxFormControls.h"
#include "ui/KxPlainText.h"
#include "ui/tools/KxFrameViewDSetRosiView.h"

TFrameLoadFileV2View::TFrameLoadFileV2View(TFrameLoadFileV2& frame, QWidget* parent)
    : QWidget(parent), FFrame(frame), FPages(new QTabWidget(this)),
      FLocal(new TFrameViewDSetRosiView(frame.FrameViewLocalDSet, FPages)),
      FServer(new TFrameViewDSetRosiView(frame.FrameViewServerDSet, FPages)), FAppend(new QCheckBox("Append", this)),
      FStatus(NewPlainLabel(this))
{
    setObjectName("FrameLoadFile");
    FPages->setObjectName("PageControl");
    FPages->addTab(FLocal, "Local Files");
    FPages->addTab(FServer, "Published Files");
    // Both tabs on light grey; the current one's caption sits 7 and 4 pixels in, the
    // others' 3 and 2, so the current tab stands out by its place and its frame.
    // The 1-pixel frame counts towards them.
    FPages->setStyleSheet("QTabBar::tab { background: #dddddd; border: 1px solid #a0a0a0; margin-top: 2px;"
                          " padding: 1px 10px 1px 2px; }"
                          "QTabBar::tab:selected { border-bottom-color: #dddddd; margin-top: 0px;"
                          " padding: 3px 10px 1px 6px; }");
    connect(FPages, &QTabWidget::currentChanged, this, [this](int page) {
        const auto tab = page == 0 ? TFrameLoadFileV2::TTab::Local : TFrameLoadFileV2::TTab::Published;
        if (tab == FFrame.Page())
            return;
        if (OnPageChange)
            OnPageChange(tab);
        else
            FFrame.SetPage(tab);
    });
    FLocal->Grid()->installEventFilter(this);
    connect(FLocal->Grid(), &QTableView::doubleClicked, this, [this] { FFrame.LocalDblClick(); });
    connect(FServer->Grid(), &QTableView::doubleClicked, this, [this] { FFrame.ServerDblClick(); });

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* caption, const char* name, std::function<void()> click) {
        AddButton(this, buttons, caption, name, std::move(click));
    };
    button("Apply", "btnApply", [this] { FFrame.btnApplyClick(); });
    button("Delete File", "btnDeleteFiles", [this] { FFrame.btnDeleteFilesClick(); });
    button("Rename", "btnRename", [this] { FFrame.btnRenameClick(); });
    button("Publish", "btnPublish", [this] { FFrame.btnPublishClick(); });
    button("Refresh", "btnRefresh", [this] { FFrame.btnRefreshClick(); });
    button("New", "ButtonNewWatch", [this] { FFrame.ButtonNewWatchClick(); });
    buttons->addWidget(FAppend);
    buttons->addStretch(1);
    button("Cancel", "btnCancel", [this] { FFrame.btnCancelClick(); });
    FAppend->setObjectName("chkAppend");
    connect(FAppend, &QCheckBox::clicked, this, [this](bool on) { FFrame.chkAppendClick(on); });
    FStatus->setObjectName("StatusBar1");
    FStatus->setFrameShape(QFrame::StyledPanel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPages, 1);
    layout->addLayout(buttons);
    layout->addWidget(FStatus);
    frame.OnChange = [this] { Refresh(); };
    Refresh();
}

TFrameLoadFileV2View::~TFrameLoadFileV2View() { FFrame.OnChange = nullptr; }

QPushButton* TFrameLoadFileV2View::Button(const char* name) const { return findChild<QPushButton*>(name); }

void TFrameLoadFileV2View::Refresh()
{
    FPages->setCurrentIndex(FFrame.Page() == TFrameLoadFileV2::TTab::Local ? 0 : 1);
    Button("btnApply")->setEnabled(FFrame.btnApplyEnabled);
    Button("btnDeleteFiles")->setEnabled(FFrame.btnDeleteFilesEnabled);
    Button("btnRename")->setEnabled(FFrame.btnRenameEnabled);
    Button("btnPublish")->setEnabled(FFrame.btnPublishEnabled);
    Button("btnRefresh")->setEnabled(FFrame.btnRefreshEnabled);
    Button("ButtonNewWatch")->setVisible(false);
    FAppend->setVisible(FFrame.chkAppendVisible);
    FAppend->setChecked(FFrame.AppendChosen);
    FStatus->setText(QString::fromStdString(FFrame.StatusBar1));
}

bool TFrameLoadFileV2View::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FLocal->Grid() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // A modifier pressed alone is no key: Shift before a capital keeps the search going.
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return QWidget::eventFilter(watched, event);
    default:
        break;
    }
    if (key->key() == Qt::Key_Backspace) {
        FFrame.LocalKeyPress(TFrameLoadFileV2::kBackspace);
        return true;
    }
    const QString text = key->text();
    if (text.size() == 1 && text[0].isLetterOrNumber() && text[0].unicode() < 128 &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        FFrame.LocalKeyPress(text[0].toLatin1());
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        FFrame.btnApplyClick();
        return true;
    }
    // Any other key ends the search and does what it does in the grid.
    FFrame.LocalKeyPress(TFrameLoadFileV2::kOtherKey);
    return QWidget::eventFilter(watched, event);
}
