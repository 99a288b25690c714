#include "ui/KxTCPServerWindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/KxUtilsDate.h"
#include "ui/KxConnectionControls.h"
#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"
#include "ui/KxFrameDumpFileView.h"
#include "ui/KxFrameMemoView.h"
#include "ui/KxPlainText.h"

namespace {

// The memo of addresses to reject takes digits, '.', Backspace, Enter and the clipboard keys.
class TAddressMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const bool control = e->modifiers() & Qt::ControlModifier;
        const int key = e->key();
        const QString text = e->text();
        const bool clipboard = control && (key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X);
        const bool allowed = clipboard || key == Qt::Key_Backspace || key == Qt::Key_Return ||
                             key == Qt::Key_Enter || (!control && text.size() == 1 &&
                                                      (text[0].isDigit() || text[0] == '.'));
        // Keys that type nothing (arrows, Home, ...) move the caret as usual.
        if (allowed || (!control && text.isEmpty()))
            QPlainTextEdit::keyPressEvent(e);
    }
};

QPushButton* Button(QWidget* parent, const char* caption, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

TFormTCPServerWindow::TFormTCPServerWindow(TFormTCPServer& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form)
{
    auto* binding = new TFormBinding(this, form);
    auto* tabs = new QTabWidget(this);
    tabs->addTab(ConnectionsPage(), "Connections");
    tabs->addTab(ManagePage(), "Manage Connections");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    RefreshWhileShown(this, FTimer, [this] { Refresh(); });
    Refresh();
    binding->Sync();
}

void TFormTCPServerWindow::Act(const std::function<void()>& action)
{
    action();
    Refresh();
}

QWidget* TFormTCPServerWindow::ConnectionsPage()
{
    auto* page = new QWidget(this);
    FPort = new TIntEdit("EditPort", FForm.EditPort, 0, 65535, page);
    FStart = Button(page, "Start Server", "ButtonServer");
    FStop = Button(page, "Stop", "ButtonStop");
    FAccept = new TBoolCheckBox("Accept new Connections", "CheckBoxAccept", FForm.CheckBoxAccept, page);
    FShowIn = new TBoolCheckBox("Show In", "CheckBoxShowIn", FForm.CheckBoxShowIn, page);
    FShowOut = new TBoolCheckBox("Show Out", "CheckBoxShowOut", FForm.CheckBoxShowOut, page);
    FShowDropped = new TBoolCheckBox("Show Dropped Connection Logs", "CheckBoxShowDropped",
                                     FForm.CheckBoxShowDropped, page);
    FShowDropped->OnClick = [this] { FForm.CheckBoxShowDroppedClick(FForm.CheckBoxShowDropped); };
    auto* listUsers = Button(page, "List Users", "ButtonListUsers");
    auto* checkMax = Button(page, "Check Max", "ButtonCheckMax");
    auto* clear = Button(page, "Clear", "ButtonClear");
    FAuto = new TBoolCheckBox("Auto Disconnect client, if no msg flow", "CheckBoxAutoDisconnect",
                              FForm.CheckBoxAutoDisconnect, page);
    FTimeBased = new TBoolCheckBox("Check From: ", "CheckBoxTimeBased", FForm.CheckBoxTimeBased, page);
    FAuto->OnClick = FTimeBased->OnClick = [this] { Refresh(); };
    FFrom = new QTimeEdit(page);
    FFrom->setObjectName("TimePickerFrom");
    FFrom->setDisplayFormat("HH:mm:ss");
    FEdit = Button(page, "Edit", "ButtonEdit");
    FSet = Button(page, "Set", "ButtonSet");
    FCUsers = NewPanel(page, "PanelCUsers");
    FMUsers = NewPanel(page, "PanelMUsers");
    FRTLog = new TFrameDumpFileView(FForm.RTLog, page);

    connect(FStart, &QPushButton::clicked, this, [this] { Act([this] { FForm.ButtonServerClick(); }); });
    connect(FStop, &QPushButton::clicked, this, [this] { Act([this] { FForm.ButtonStopClick(); }); });
    connect(listUsers, &QPushButton::clicked, this, [this] { Act([this] { FForm.ButtonListUsersClick(); }); });
    connect(checkMax, &QPushButton::clicked, this, [this] { Act([this] { FForm.ButtonCheckMaxClick(); }); });
    connect(clear, &QPushButton::clicked, this, [this] { Act([this] { FForm.ButtonClearClick(); }); });
    connect(FEdit, &QPushButton::clicked, this, [this] { Act([this] { FForm.ButtonEditClick(); }); });
    connect(FSet, &QPushButton::clicked, this, [this] {
        Act([this] {
            const QTime t = FFrom->time();
            FForm.TimePickerFrom = std::floor(FForm.TimePickerFrom) + EncodeTime(t.hour(), t.minute(), t.second(), 0);
            FForm.ButtonSetClick();
        });
    });
    connect(FRTLog->CheckBoxSave(), &QCheckBox::clicked, this, [this](bool on) { FForm.CheckBoxSaveRTLogClick(on); });

    auto* row1 = new QHBoxLayout;
    row1->addWidget(NewPlainLabel(page, "Port"));
    row1->addWidget(FPort);
    row1->addWidget(FStart);
    row1->addWidget(FStop);
    row1->addWidget(FAccept);
    row1->addWidget(NewPlainLabel(page, "CUsers"));
    row1->addWidget(FCUsers);
    row1->addWidget(NewPlainLabel(page, "MUsers"));
    row1->addWidget(FMUsers);
    row1->addStretch(1);
    auto* row2 = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(FShowIn), static_cast<QWidget*>(FShowOut), static_cast<QWidget*>(listUsers),
                       static_cast<QWidget*>(checkMax), static_cast<QWidget*>(clear), static_cast<QWidget*>(FShowDropped)})
        row2->addWidget(w);
    row2->addStretch(1);
    auto* row3 = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(FAuto), static_cast<QWidget*>(FTimeBased), static_cast<QWidget*>(FFrom),
                       static_cast<QWidget*>(FEdit), static_cast<QWidget*>(FSet)})
        row3->addWidget(w);
    row3->addStretch(1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row1);
    layout->addLayout(row2);
    layout->addLayout(row3);
    layout->addWidget(new TFrameMemoView(FForm.Memo, page), 1);
    layout->addWidget(FRTLog);
    return page;
}

QWidget* TFormTCPServerWindow::ManagePage()
{
    auto* page = new QWidget(this);
    FRejected = new TAddressMemo(page);
    FRejected->setObjectName("MemoRejected");
    FApply = Button(page, "Apply", "ButtonApply");
    auto* load = FLoadFile = Button(page, "Load File", "ButtonLoadFile");
    auto* view = FViewFile = Button(page, "View File", "ButtonViewFile");
    FRejectedCount = NewPlainLabel(page);
    FRejectedCount->setObjectName("StatusRejectedCount");
    FRejectedPath = NewPlainLabel(page);
    FRejectedPath->setObjectName("StatusRejectedPath");

    connect(FRejected, &QPlainTextEdit::textChanged, this, [this] {
        std::vector<std::string> lines;
        for (const QString& line : FRejected->toPlainText().split('\n'))
            lines.push_back(line.toStdString());
        FForm.MemoRejectedChange(std::move(lines));
        FApply->setEnabled(true);
    });
    connect(FApply, &QPushButton::clicked, this, [this] { Act([this] { FForm.ButtonApplyClick(); }); });
    connect(load, &QPushButton::clicked, this, [this] {
        Act([this] { FForm.ButtonLoadFileClick(); });
        // The loaded addresses wait for "Apply", so Refresh leaves the memo alone.
        ShowRejected();
    });
    connect(view, &QPushButton::clicked, this, [this] {
        const QString file = QString::fromStdString(FForm.RejectedFileName());
        if (QFileInfo::exists(file))
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FApply);
    buttons->addWidget(load);
    buttons->addWidget(view);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(NewPlainLabel(page, "IPs to reject:"));
    layout->addWidget(FRejected, 1);
    layout->addLayout(buttons);
    layout->addWidget(FRejectedCount);
    layout->addWidget(FRejectedPath);
    return page;
}

void TFormTCPServerWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    FPort->Refresh();
    FPort->setEnabled(FForm.EditPortEnabled);
    FStart->setEnabled(FForm.ButtonServerEnabled);
    FStop->setEnabled(FForm.ButtonStopEnabled);
    for (TBoolCheckBox* box : {FAccept, FShowIn, FShowOut, FShowDropped, FAuto, FTimeBased})
        box->Refresh();
    const bool editing = FForm.AutoDisconnectEditing;
    FAuto->setEnabled(editing);
    FTimeBased->setEnabled(editing && FForm.CheckBoxAutoDisconnect);
    FFrom->setEnabled(editing && FForm.CheckBoxAutoDisconnect && FForm.CheckBoxTimeBased);
    FEdit->setEnabled(!editing);
    FSet->setEnabled(editing);
    if (!FFrom->hasFocus()) {
        int h, n, s, ms;
        DecodeTime(FForm.TimePickerFrom, h, n, s, ms);
        FFrom->setTime(QTime(h, n, s));
    }
    FCUsers->setText(QString::number(FForm.PanelCUsers));
    FMUsers->setText(QString::number(FForm.PanelMUsers));
    if (!FRejected->hasFocus() && !FForm.RejectedModified())
        ShowRejected();
    FApply->setEnabled(FForm.RejectedModified());
    FRejectedCount->setText(QString::fromStdString(FForm.StatusRejectedCount));
    FRejectedPath->setText(QString::fromStdString(FForm.RejectedFileName()));
    FViewFile->setToolTip(PlainAsRichText(FRejectedPath->text()));
}

void TFormTCPServerWindow::ShowRejected()
{
    QStringList lines;
    for (const std::string& line : FForm.MemoRejected)
        lines << QString::fromStdString(line);
    const QSignalBlocker quiet(FRejected);
    if (FRejected->toPlainText() != lines.join('\n'))
        FRejected->setPlainText(lines.join('\n'));
}
