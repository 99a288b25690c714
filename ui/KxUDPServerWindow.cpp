#include "ui/KxUDPServerWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/KxConnectionControls.h"
#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"
#include "ui/KxPlainText.h"

namespace {

void NewCounterPanels(QWidget* parent, QLabel* (&panels)[4], QHBoxLayout* row)
{
    const char* names[4] = {"PanelSendSize", "PanelCount", "PanelBytes", "PanelFailed"};
    for (int i = 0; i < 4; ++i) {
        panels[i] = NewPanel(parent, names[i]);
        row->addWidget(panels[i]);
    }
}

void ShowCounters(const TSendCounters& c, QLabel* (&panels)[4])
{
    const std::string* values[4] = {&c.PanelSendSize, &c.PanelCount, &c.PanelBytes, &c.PanelFailed};
    for (int i = 0; i < 4; ++i)
        panels[i]->setText(QString::fromStdString(*values[i]));
}

} // namespace

TFrameUDPSendView::TFrameUDPSendView(TFrameUDPSend& frame, QWidget* parent) : QWidget(parent), FFrame(frame)
{
    setObjectName(QString("FrameUDPSend%1").arg(frame.Tag));
    FAddress = new TStringEdit("AdvEditUDPSendIP", frame.AdvEditUDPSendIP, this);
    FPort = new TIntEdit("AdvEditUDPSendPort", frame.AdvEditUDPSendPort, 0, 65535, this);
    FSend = new TBoolCheckBox("Send ?", "CheckBoxUDPSend", frame.CheckBoxUDPSend, this);
    FSend->OnClick = [this] {
        FFrame.CheckBoxUDPSendClick(FFrame.CheckBoxUDPSend);
        Refresh();
    };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(FAddress, 1);
    row->addWidget(FPort);
    row->addWidget(FSend);
    NewCounterPanels(this, FPanels, row);
}

void TFrameUDPSendView::Refresh()
{
    FAddress->Refresh();
    FPort->Refresh();
    FSend->Refresh();
    ShowCounters(FFrame.Counters, FPanels);
}

TFormUDPServerWindow::TFormUDPServerWindow(TFormUDPServer& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form)
{
    auto* binding = new TFormBinding(this, form);
    auto* layout = new QVBoxLayout(this);
    for (int tag = 1; tag <= TFormUDPServer::kFrames; ++tag) {
        FFrames.push_back(new TFrameUDPSendView(form.Frame(tag), this));
        layout->addWidget(FFrames.back());
    }
    layout->addStretch(1);
    RefreshWhileShown(this, FTimer, [this] { Refresh(); });
    Refresh();
    binding->Sync();
}

void TFormUDPServerWindow::Refresh()
{
    for (TFrameUDPSendView* f : FFrames)
        f->Refresh();
}

TFormUDPServerV2Window::TFormUDPServerV2Window(TFormUDPServerV2& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form)
{
    auto* binding = new TFormBinding(this, form);
    binding->OnActivate = [this] {
        FForm.FormActivate();
        Refresh();
    };
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName("MemoIPs");
    connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
        FForm.MemoIPs.clear();
        for (const QString& line : FMemo->toPlainText().split('\n'))
            FForm.MemoIPs.push_back(line.toStdString());
    });
    FPort = new TIntEdit("AdvEditUdpSendPort", form.AdvEditUdpSendPort, 0, 65535, this);
    FPort->OnExit = [this] { FForm.SetSendPort(FForm.AdvEditUdpSendPort); };
    FSend = new TBoolCheckBox("Send ?", "CheckBoxUDPSend", form.CheckBoxUDPSend, this);
    FSend->OnClick = [this] {
        FForm.CheckBoxUDPSendClick(FForm.CheckBoxUDPSend);
        Refresh();
    };
    auto* row = new QHBoxLayout;
    row->addWidget(NewPlainLabel(this, "Port"));
    row->addWidget(FPort);
    row->addWidget(FSend);
    NewCounterPanels(this, FPanels, row);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMemo, 1);
    layout->addLayout(row);
    RefreshWhileShown(this, FTimer, [this] { Refresh(); });
    Refresh();
    binding->Sync();
}

void TFormUDPServerV2Window::Refresh()
{
    QStringList lines;
    for (const std::string& line : FForm.MemoIPs)
        lines << QString::fromStdString(line);
    if (!FMemo->hasFocus() && FMemo->toPlainText() != lines.join('\n')) {
        const QSignalBlocker quiet(FMemo);
        FMemo->setPlainText(lines.join('\n'));
    }
    FMemo->setReadOnly(FForm.MemoIPsReadOnly);
    FMemo->setToolTip(QString::fromStdString(FForm.MemoIPsHint));
    FPort->Refresh();
    FPort->setEnabled(FForm.AdvEditUdpSendPortEnabled);
    FSend->Refresh();
    ShowCounters(FForm.Counters, FPanels);
}
