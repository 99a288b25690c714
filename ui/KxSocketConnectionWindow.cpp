#include "ui/KxSocketConnectionWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/KxConnectionControls.h"
#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"

namespace {

QColor AlarmColor(TAlarmColor c)
{
    switch (c) {
    case TAlarmColor::Fuchsia: return QColor(Qt::magenta);
    case TAlarmColor::Red: return QColor(Qt::red);
    case TAlarmColor::Black: break;
    }
    return QColor(Qt::black);
}

} // namespace

TFormSocketConnectionWindow::TFormSocketConnectionWindow(TFormSocketConnection& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form)
{
    auto* binding = new TFormBinding(this, form);
    FPages = new QTabWidget(this);
    FPageWidgets[0] = TcpPage();
    FPageWidgets[1] = UdpReceivePage();
    FPageWidgets[2] = MCastPage();
    FPageWidgets[3] = UdpSendPage();
    FPages->addTab(FPageWidgets[0], "TCP");
    FPages->addTab(FPageWidgets[1], "UDP Receive");
    FPages->addTab(FPageWidgets[2], "Multicast");
    FPages->addTab(FPageWidgets[3], "UDP Send");
    FPages->addTab(FlowPage(), "Dataflow && Logs");
    FLog = new TLogLinesView(form.MemoLog, "MemoLog", this);
    FLog->setMaximumHeight(90);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addWidget(FLog);

    form.OnBeep = [] { QApplication::beep(); };
    RefreshWhileShown(this, FTimer, [this] { Refresh(); });
    Refresh();
    const int page = form.ActivePage == "udp" ? 1 : form.ActivePage == "mcast" ? 2 : form.ActivePage == "udpsend" ? 3 : 0;
    FPages->setCurrentIndex(page);
    binding->Sync();
}

TFormSocketConnectionWindow::~TFormSocketConnectionWindow() { FForm.OnBeep = nullptr; }

TBoolCheckBox* TFormSocketConnectionWindow::Box(QWidget* page, const char* caption, const char* name, bool& value,
                                                void (TFormSocketConnection::*click)(bool))
{
    auto* box = new TBoolCheckBox(caption, name, value, page);
    if (click)
        box->OnClick = [this, click, &value] {
            (FForm.*click)(value);
            Refresh();
        };
    FBoxes.push_back(box);
    return box;
}

QWidget* TFormSocketConnectionWindow::TcpPage()
{
    auto* page = new QWidget(this);
    FServer = new TStringEdit("EditServer", FForm.EditServer, page);
    FTexts.push_back(FServer);
    FComboServer = new QComboBox(page);
    FComboServer->setObjectName("ComboServer");
    for (int i = 1; i <= TFormSocketConnection::kServers; ++i)
        FComboServer->addItem(QString("Server%1").arg(i));
    FPort = new TIntEdit("EditPort", FForm.EditPort, 0, 65535, page);
    FNumbers.push_back(FPort);
    FComboPort = new QComboBox(page);
    FComboPort->setObjectName("ComboPort");
    FConnect = new QPushButton("Connect", page);
    FConnect->setObjectName("ButtonConnect");
    FDisconnect = new QPushButton("Disconnect", page);
    FDisconnect->setObjectName("ButtonDisconnect");
    FAutoReconnect = Box(page, "Auto Reconnect?", "CheckBoxAutoReconnect", FForm.CheckBoxAutoReconnect,
                         &TFormSocketConnection::CheckBoxAutoReconnectClick);
    FAutoShift = Box(page, "Auto Shift", "CheckBoxAutoShift", FForm.CheckBoxAutoShift, nullptr);
    auto* check = Box(page, "Check Data Flow", "CheckBoxCheckDataFlow", FForm.CheckBoxCheckDataFlow,
                      &TFormSocketConnection::CheckBoxCheckDataFlowClick);
    auto* update = Box(page, "Update Status", "CheckBoxUpdateStatusTCP", FForm.CheckBoxUpdateStatusTCP, nullptr);

    connect(FComboServer, &QComboBox::activated, this, [this](int i) {
        FForm.ComboServerChange(i);
        Refresh();
    });
    connect(FComboPort, &QComboBox::activated, this, [this](int i) {
        FForm.ComboPortChange(i);
        Refresh();
    });
    connect(FConnect, &QPushButton::clicked, this, [this] {
        FForm.ButtonConnectClick();
        Refresh();
    });
    connect(FDisconnect, &QPushButton::clicked, this, [this] {
        FForm.ButtonDisconnectClick();
        Refresh();
    });

    auto* status = new TStatusPanelsView(FForm.StatusTCP, "StatusBarTCP", page);
    FStatus.push_back(status);
    auto* grid = new QFormLayout;
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(FServer, 1);
    serverRow->addWidget(FComboServer);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(FPort, 1);
    portRow->addWidget(FComboPort);
    grid->addRow("Server", serverRow);
    grid->addRow("Port", portRow);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(FConnect), static_cast<QWidget*>(FDisconnect),
                       static_cast<QWidget*>(FAutoReconnect), static_cast<QWidget*>(FAutoShift),
                       static_cast<QWidget*>(check), static_cast<QWidget*>(update)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addStretch(1);
    layout->addWidget(status);
    return page;
}

void TFormSocketConnectionWindow::TextRow(QWidget* page, QFormLayout* grid, const char* caption,
                                          const char* name, std::string& field)
{
    auto* edit = new TStringEdit(name, field, page);
    FTexts.push_back(edit);
    grid->addRow(caption, edit);
}

void TFormSocketConnectionWindow::PortRow(QWidget* page, QFormLayout* grid, const char* caption,
                                          const char* name, int32_t& field)
{
    auto* edit = new TIntEdit(name, field, 0, 65535, page);
    FNumbers.push_back(edit);
    grid->addRow(caption, edit);
}

// The edits above, the switches below them and the page's status bar at its foot.
QWidget* TFormSocketConnectionWindow::FinishPage(QWidget* page, QFormLayout* grid, QHBoxLayout* row,
                                                 const TStatusPanels& panels, const char* name)
{
    row->addStretch(1);
    auto* status = new TStatusPanelsView(panels, name, page);
    FStatus.push_back(status);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addWidget(status);
    return page;
}

QWidget* TFormSocketConnectionWindow::UdpReceivePage()
{
    auto* page = new QWidget(this);
    auto* grid = new QFormLayout;
    PortRow(page, grid, "Receive Port", "EditUDPReceivePort", FForm.EditUDPReceivePort);
    TextRow(page, grid, "LAN Card IP", "EditUDPLanIP", FForm.EditUDPLanIP);
    TextRow(page, grid, "Valid Source IP", "EditUDPSourceIP", FForm.EditUDPSourceIP);
    auto* row = new QHBoxLayout;
    row->addWidget(Box(page, "Connect ?", "CheckBoxUDPConnect", FForm.CheckBoxUDPConnect,
                       &TFormSocketConnection::CheckBoxUDPConnectClick));
    row->addWidget(Box(page, "Update Status", "CheckBoxUpdateStatusUDP", FForm.CheckBoxUpdateStatusUDP, nullptr));
    return FinishPage(page, grid, row, FForm.StatusUDP, "StatusBarUDP");
}

QWidget* TFormSocketConnectionWindow::MCastPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QFormLayout;
    TextRow(page, grid, "MCast Group", "EditMCastGroup", FForm.EditMCastGroup);
    PortRow(page, grid, "Receive Port", "EditMCastPort", FForm.EditMCastPort);
    TextRow(page, grid, "LAN Card IP", "EditMCastLanIP", FForm.EditMCastLanIP);
    TextRow(page, grid, "Valid Source IP", "EditMCastSourceIP", FForm.EditMCastSourceIP);
    auto* row = new QHBoxLayout;
    row->addWidget(Box(page, "Loopback", "CheckBoxLoopback", FForm.CheckBoxLoopback,
                       &TFormSocketConnection::CheckBoxLoopbackClick));
    row->addWidget(Box(page, "Connect ?", "CheckBoxMCastConnect", FForm.CheckBoxMCastConnect,
                       &TFormSocketConnection::CheckBoxMCastConnectClick));
    row->addWidget(Box(page, "Update Status", "CheckBoxUpdateStatusMCast", FForm.CheckBoxUpdateStatusMCast, nullptr));
    return FinishPage(page, grid, row, FForm.StatusMCast, "StatusBarMCast");
}

QWidget* TFormSocketConnectionWindow::UdpSendPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QFormLayout;
    TextRow(page, grid, "Send To IP", "EditUDPSendIP", FForm.EditUDPSendIP);
    PortRow(page, grid, "Send Port", "EditUDPSendPort", FForm.EditUDPSendPort);
    auto* row = new QHBoxLayout;
    row->addWidget(Box(page, "Send?", "CheckBoxUDPSend", FForm.CheckBoxUDPSend,
                       &TFormSocketConnection::CheckBoxUDPSendClick));
    row->addWidget(Box(page, "Show Status", "CheckBoxShowStatusSend", FForm.CheckBoxShowStatusSend, nullptr));
    return FinishPage(page, grid, row, FForm.StatusSend, "StatusBarSend");
}

QWidget* TFormSocketConnectionWindow::FlowPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout;
    row->addWidget(Box(page, "Show", "CheckBoxShow", FForm.CheckBoxShow, nullptr));
    row->addWidget(Box(page, "Time", "CheckBoxTime", FForm.CheckBoxTime, nullptr));
    row->addWidget(Box(page, "Inflow check?", "CheckBoxInflow", FForm.CheckBoxInflow,
                       &TFormSocketConnection::CheckBoxInflowClick));
    row->addWidget(Box(page, "Outflow check?", "CheckBoxOutflow", FForm.CheckBoxOutflow,
                       &TFormSocketConnection::CheckBoxOutflowClick));
    row->addWidget(Box(page, "Write Logs", "CheckBoxWriteLogs", FForm.CheckBoxWriteLogs,
                       &TFormSocketConnection::CheckBoxWriteLogsClick));
    row->addStretch(1);
    auto* memos = new QHBoxLayout;
    memos->addWidget(new TLogLinesView(FForm.MemoDataIn, "MemoDataIn", page));
    memos->addWidget(new TLogLinesView(FForm.MemoDataOut, "MemoDataOut", page));
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row);
    layout->addLayout(memos, 1);
    return page;
}

void TFormSocketConnectionWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    if (FForm.Color != 0) {
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor::fromRgb(FForm.Color & 0xFF, (FForm.Color >> 8) & 0xFF,
                                                     (FForm.Color >> 16) & 0xFF));
        setPalette(p);
    }
    const bool visible[4] = {FForm.TCPVisible, FForm.UDPReceiveVisible, FForm.MCastVisible, FForm.UDPSendVisible};
    for (int i = 0; i < 4; ++i)
        FPages->setTabVisible(FPages->indexOf(FPageWidgets[i]), visible[i]);
    for (TBoolCheckBox* box : FBoxes)
        box->Refresh();
    for (TStringEdit* edit : FTexts)
        edit->Refresh();
    for (TIntEdit* edit : FNumbers)
        edit->Refresh();
    for (TStatusPanelsView* status : FStatus)
        status->Refresh();
    FServer->setEnabled(FForm.EditServerEnabled);
    FPort->setEnabled(FForm.EditPortEnabled);
    {
        const QSignalBlocker quiet(FComboServer);
        FComboServer->setCurrentIndex(FForm.ComboServerIndex);
    }
    // One item a port of the list: "Port1", "Port2", ...
    while (FComboPort->count() > static_cast<int>(FForm.PortList.size()))
        FComboPort->removeItem(FComboPort->count() - 1);
    while (FComboPort->count() < static_cast<int>(FForm.PortList.size()))
        FComboPort->addItem(QString("Port%1").arg(FComboPort->count() + 1));
    FConnect->setEnabled(FForm.ButtonConnectEnabled);
    FDisconnect->setEnabled(FForm.ButtonDisconnectEnabled);
    FAutoReconnect->setEnabled(FForm.CheckBoxAutoReconnectEnabled);
    FAutoShift->setEnabled(FForm.CheckBoxAutoShiftEnabled);
    QPalette p = FLog->palette();
    p.setColor(QPalette::Base, AlarmColor(FForm.MemoLogColor));
    p.setColor(QPalette::Text, Qt::white);
    FLog->setPalette(p);
}
