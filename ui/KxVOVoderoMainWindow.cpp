#include "ui/KxVOVoderoMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHBoxLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <map>

#include "ui/KxFormControls.h"
#include "ui/KxFrameMemoView.h"
#include "ui/KxPlainText.h"

namespace {

// The menus and their items in order; an item with an id is switched by the logic.
struct TMenuEntry {
    const char* Menu;
    const char* Caption;
    TMainMenu Id;
};
constexpr TMainMenu kNone = TMainMenu::Count;

constexpr TMenuEntry kMenuEntries[] = {
    {"File", "Download Masters", kNone},
    {"File", "Internet Settings", kNone},
    {"File", "Convert T2 File", kNone},
    {"File", "Restart", kNone},
    {"File", "Exit", kNone},
    {"Server", "TCP Server 1", kNone},
    {"Server", "Messages", TMainMenu::Messages},
    {"Server", "UDP Multiple", TMainMenu::UDPMultiple},
    {"Server", "UDP Server", TMainMenu::UDPServer},
    {"Server", "MCast/UDP 1", TMainMenu::MCastUDP1},
    {"Server", "MCast/UDP 2", TMainMenu::MCastUDP2},
    {"Server", "Reload  Allowed ClientIPs", kNone},
    {"Receive", "Receive1 from VOVodero", TMainMenu::Receive1},
    {"Receive", "Receive2 ", TMainMenu::Receive2},
    {"Receive", "Receive3 ", TMainMenu::Receive3},
    {"Receive", "Receive4 ", TMainMenu::Receive4},
    {"Receive", "Receive5 ", TMainMenu::Receive5},
    {"Receive", "Reset Request Sequence No", TMainMenu::ResetRequestSeqNo},
    {"Receive", "Edit Processing Setting", TMainMenu::EditProcessingSetting},
    {"Process", "Real-time Data ( CB )", TMainMenu::RealtimeCB},
    {"Process", "Real-time Data ( Mem)", TMainMenu::RealtimeMem},
    {"Process", "Tick2 Builder", kNone},
    {"Process", "Replay Mode", TMainMenu::ReplayMode},
    {"Process", "Read Exch data from file ", TMainMenu::ReadExchFile},
    {"Help", "Get Latest Version", TMainMenu::GetLatestVersion},
    {"Help", "Live Chat", kNone},
};

// The exchange menus, in the order of TMainMenu, and their show-window items.
constexpr const char* kExchangeItems[] = {"Exchange Data", "Parser", "Build Tick2"};

QString ColorOf(TPanelColor c)
{
    switch (c) {
    case TPanelColor::Red: return "background: red;";
    case TPanelColor::Fuchsia: return "background: fuchsia;";
    case TPanelColor::SkyBlue: return "background: #A6CAF0;";
    case TPanelColor::Blue: return "background: blue;";
    case TPanelColor::ButtonFace: break;
    }
    return {};
}

} // namespace

TFormVOVoderoMainWindow::TFormVOVoderoMainWindow(TFormVOVoderoMain& form, QWidget* parent)
    : TFormCustomMainWindow(form, parent), FMain(form), FSettings(new QGroupBox("Settings", ClientArea())),
      FPanels(new QWidget(ClientArea())), FAlertMsg(NewPlainLabel(ClientArea())), FAlertReason(NewPlainLabel(ClientArea())),
      FReportIssue(new QWidget(ClientArea())), FSenderStatus(new QPlainTextEdit(ClientArea())),
      FReceiverStatus(new QPlainTextEdit(ClientArea())), FProcessPanel(new QWidget(ClientArea())),
      FLog(new TFrameMemoView(form.FrameMemo, ClientArea())),
      FTimer(new QTimer(this))
{
    BuildMenus();

    auto* settings = new QGridLayout(FSettings);
    AddCheckBox("CheckBoxFiveBidOffers", "Send 5 Bid/Offers ?", &TFormVOVoderoMain::CheckBoxFiveBidOffersClick);
    AddCheckBox("CheckBoxSinglePort", "Cash + FO on Single Port ?", &TFormVOVoderoMain::CheckBoxSinglePortClick);
    AddCheckBox("CheckBoxAllowMultipleLogin", "Allow Multiple Login ?",
                &TFormVOVoderoMain::CheckBoxAllowMultipleLoginClick);
    AddCheckBox("CheckBoxMakeRecords4NewHL", "Make Records for New High / New Low ?",
                &TFormVOVoderoMain::CheckBoxMakeRecords4NewHLClick);
    AddCheckBox("CheckBoxAutoDownloadMasters", "Auto Download Masters on Application Start ?",
                &TFormVOVoderoMain::CheckBoxAutoDownloadMastersClick);
    AddCheckBox("CheckBoxInternationalData", "For International Data?",
                &TFormVOVoderoMain::CheckBoxInternationalDataClick);
    AddCheckBox("CheckBoxBeepOnAlert", "Beep On Warning Message", &TFormVOVoderoMain::CheckBoxBeepOnAlertClick);
    AddCheckBox("CheckBoxShowLogs", "Show Logs", &TFormVOVoderoMain::CheckBoxShowLogsClick);
    int i = 0;
    for (QCheckBox* box : FSettings->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
        settings->addWidget(box, i / 2, i % 2);
        ++i;
    }

    auto* panels = new QGridLayout(FPanels);
    panels->setContentsMargins(0, 0, 0, 0);
    AddPanel("PanelSeqNo", "SeqNo");
    AddPanel("PanelBUsers", "BUsers");
    AddPanel("PanelSUsers", "SUsers");
    AddPanel("PanelCUsers", "CUsers");
    AddPanel("LabelMaxCon", "Max");
    AddPanel("LabelSTCount", "Trades");
    AddPanel("LabelSTDataMB", "Trades MB");
    i = 0;
    for (QLabel* value : FPanels->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (value->objectName().isEmpty())
            continue;
        panels->addWidget(NewPlainLabel(FPanels, value->property("caption").toString()), 0, i);
        panels->addWidget(value, 1, i);
        ++i;
    }

    FReportIssue->setObjectName("PanelReportIssue");
    FReportIssue->setAutoFillBackground(true);
    auto* alert = new QVBoxLayout(FReportIssue);
    FAlertMsg->setObjectName("LabelAlertMsg");
    FAlertReason->setObjectName("LabelAlertReason");
    alert->addWidget(FAlertMsg);
    alert->addWidget(FAlertReason);

    for (QPlainTextEdit* memo : {FSenderStatus, FReceiverStatus}) {
        memo->setReadOnly(true);
        memo->setMaximumHeight(60);
    }
    FSenderStatus->setObjectName("MemoSenderStatus");
    FReceiverStatus->setObjectName("MemoReceiverStatus");

    FProcessPanel->setObjectName("PanelEditProcessSetting");
    FProcessBox = new TBoolCheckBox("Process Data from Receive Connections", "CheckBoxProcessReceiverData",
                                    form.CheckBoxProcessReceiverData, FProcessPanel);
    FProcessSet = new QPushButton("Set", FProcessPanel);
    FProcessSet->setObjectName("ButtonSet");
    connect(FProcessSet, &QPushButton::clicked, this, [this] { FMain.ButtonSetClick(); });
    FProcessLabel = NewPlainLabel(FProcessPanel);
    FProcessLabel->setObjectName("LabelProcessSetting");
    auto* process = new QHBoxLayout(FProcessPanel);
    process->setContentsMargins(0, 0, 0, 0);
    process->addWidget(FProcessBox);
    process->addWidget(FProcessSet);
    process->addWidget(FProcessLabel, 1);

    auto* layout = new QVBoxLayout(ClientArea());
    layout->addWidget(FSettings);
    layout->addWidget(FPanels);
    layout->addWidget(FReportIssue);
    layout->addWidget(FProcessPanel);
    layout->addWidget(FSenderStatus);
    layout->addWidget(FReceiverStatus);
    layout->addWidget(FLog, 1);

    FTimer->setInterval(500);
    connect(FTimer, &QTimer::timeout, this, [this] { Refresh(); });
    form.OnChange = [this] { Refresh(); };
    form.OnBeep = [] { QApplication::beep(); };
    form.OnOpenURL = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    Refresh();
}

TFormVOVoderoMainWindow::~TFormVOVoderoMainWindow()
{
    FMain.OnChange = nullptr;
    FMain.OnBeep = nullptr;
    FMain.OnOpenURL = nullptr;
}

void TFormVOVoderoMainWindow::showEvent(QShowEvent* event)
{
    Refresh();
    FTimer->start();
    QMainWindow::showEvent(event);
}

QAction* TFormVOVoderoMainWindow::AddItem(QMenu* menu, const char* caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString(menu->title()) + "/" + caption);
    action->setProperty("designCaption", caption);
    return action;
}

void TFormVOVoderoMainWindow::BuildMenus()
{
    std::map<std::string, QMenu*> menus;
    auto menuOf = [&](const char* title) {
        QMenu*& m = menus[title];
        if (!m)
            m = menuBar()->addMenu(title);
        return m;
    };
    // The exchange menus come first, one per feed.
    for (const TExchangeInfo& e : ExchangeTable()) {
        QMenu* m = menuOf(e.Menu);
        FActions[static_cast<size_t>(e.Exchange)] = m->menuAction();
        for (const char* item : kExchangeItems) {
            const std::string menu = e.Menu;
            connect(AddItem(m, item), &QAction::triggered, this, [this, item, menu] { ShowWindowOf(item, menu); });
        }
    }
    for (const TMenuEntry& entry : kMenuEntries) {
        QAction* action = AddItem(menuOf(entry.Menu), entry.Caption);
        if (entry.Id != kNone)
            FActions[static_cast<size_t>(entry.Id)] = action;
        const std::string caption = entry.Caption;
        if (caption == "Restart")
            connect(action, &QAction::triggered, this, [this] { FMain.Restart1Click(); });
        else if (caption == "Exit")
            connect(action, &QAction::triggered, this, [this] { FMain.Exit1Click(); });
        else if (caption == "Replay Mode") {
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this] { FMain.ReplayMode1Click(); });
        } else if (caption == "Read Exch data from file ")
            connect(action, &QAction::triggered, this, [this] { FMain.ReadExchDataFromFile1Click(); });
        else if (caption == "Reload  Allowed ClientIPs")
            connect(action, &QAction::triggered, this, [this] { FMain.ReloadAllowedClientIPs1Click(); });
        else if (caption == "Live Chat")
            connect(action, &QAction::triggered, this, [this] { FMain.LiveChat1Click(); });
        else if (caption == "Reset Request Sequence No")
            connect(action, &QAction::triggered, this, [this] { FMain.ResetRequestSequenceNo1Click(); });
        else if (caption == "Edit Processing Setting")
            connect(action, &QAction::triggered, this, [this] {
                FMain.ProcessDataFromReceivers1Click();
                Refresh();
            });
        else if (caption == "Internet Settings")
            connect(action, &QAction::triggered, this, [this] { FMain.InternetSettings1Click(); });
        else if (caption == "Get Latest Version")
            connect(action, &QAction::triggered, this, [this] { FMain.GetLatestVersion1Click(); });
        else
            connect(action, &QAction::triggered, this, [this, caption] { ShowWindowOf(caption); });
    }
    FActions[static_cast<size_t>(TMainMenu::Receive)] = menuOf("Receive")->menuAction();
    FActions[static_cast<size_t>(TMainMenu::Process)] = menuOf("Process")->menuAction();
}

void TFormVOVoderoMainWindow::ShowWindowOf(const std::string& item, const std::string& menu)
{
    // Item and menu apart: a caption such as "MCast/UDP 1" holds a slash of its own.
    TForm* form = FMain.FormOfMenu(item, menu);
    if (form)
        form->Show();
}

QCheckBox* TFormVOVoderoMainWindow::AddCheckBox(const char* name, const char* caption,
                                                void (TFormVOVoderoMain::*click)(bool))
{
    auto* box = new QCheckBox(caption, FSettings);
    box->setObjectName(name);
    const std::function<void(bool)> apply = std::bind_front(click, &FMain);
    connect(box, &QCheckBox::clicked, this, [apply](bool on) { apply(on); });
    return box;
}

QLabel* TFormVOVoderoMainWindow::AddPanel(const char* name, const char* caption)
{
    auto* value = NewPlainLabel(FPanels);
    value->setObjectName(name);
    value->setProperty("caption", caption);
    value->setFrameShape(QFrame::Panel);
    value->setFrameShadow(QFrame::Sunken);
    value->setMinimumWidth(60);
    return value;
}

QCheckBox* TFormVOVoderoMainWindow::CheckBox(const char* name) const { return findChild<QCheckBox*>(name); }

QLabel* TFormVOVoderoMainWindow::Label(const char* name) const { return findChild<QLabel*>(name); }

QAction* TFormVOVoderoMainWindow::ActionByText(const QString& path) const { return findChild<QAction*>(path); }

void TFormVOVoderoMainWindow::Refresh()
{
    const TFormVOVoderoMain& m = FMain;
    setWindowTitle(QString::fromStdString(m.Caption));
    auto box = [this](const char* name, bool checked, bool visible = true) {
        QCheckBox* b = CheckBox(name);
        b->setChecked(checked);
        b->setVisible(visible);
    };
    box("CheckBoxFiveBidOffers", m.FiveBidOffers);
    box("CheckBoxSinglePort", m.SinglePort, m.CheckBoxSinglePortVisible);
    box("CheckBoxAllowMultipleLogin", m.CheckBoxAllowMultipleLogin);
    box("CheckBoxMakeRecords4NewHL", m.CheckBoxMakeRecords4NewHL);
    box("CheckBoxAutoDownloadMasters", m.CheckBoxAutoDownloadMasters);
    box("CheckBoxInternationalData", m.InternationalData, m.CheckBoxInternationalDataVisible);
    box("CheckBoxBeepOnAlert", m.CheckBoxBeepOnAlert);
    box("CheckBoxShowLogs", m.CheckBoxShowLogs);

    auto number = [](int32_t v) { return QString::number(v); };
    Label("PanelSeqNo")->setText(number(m.PanelSeqNo));
    Label("PanelBUsers")->setText(number(m.PanelBUsers));
    Label("PanelSUsers")->setText(number(m.PanelSUsers));
    Label("PanelCUsers")->setText(number(m.PanelCUsers));
    Label("LabelMaxCon")->setText(QString::fromStdString(m.LabelMaxCon));
    Label("LabelSTCount")->setText(QString::fromStdString(m.LabelSTCount));
    Label("LabelSTDataMB")->setText(QString::fromStdString(m.LabelSTDataMB));

    FAlertMsg->setText(QString::fromStdString(m.LabelAlertMsg));
    FAlertReason->setText(QString::fromStdString(m.LabelAlertReason));
    FAlertMsg->setVisible(m.AlertVisible);
    FAlertReason->setVisible(m.AlertVisible);
    FReportIssue->setStyleSheet(ColorOf(m.PanelReportIssueColor));
    FPanels->setStyleSheet(ColorOf(m.Panel1Color));

    auto lines = [](QPlainTextEdit* memo, const std::vector<std::string>& text) {
        QString all;
        for (const std::string& line : text)
            all += QString::fromStdString(line) + "\n";
        if (memo->toPlainText() != all)
            memo->setPlainText(all);
    };
    lines(FSenderStatus, m.MemoSenderStatus);
    lines(FReceiverStatus, m.MemoReceiverStatus);
    FProcessPanel->setVisible(m.ProcessPanelVisible);
    FProcessBox->Refresh();
    FProcessBox->setEnabled(m.ProcessSettingEnabled);
    FProcessSet->setEnabled(m.ProcessSettingEnabled);
    FProcessLabel->setText(QString::fromStdString(m.LabelProcessSetting));
    FProcessLabel->setStyleSheet(m.LabelProcessSettingColor == TPanelColor::Blue ? "color: blue;"
                                 : m.LabelProcessSettingColor == TPanelColor::Red ? "color: red;"
                                                                                  : "");
    if (!FMain.FocusControl.empty()) {
        if (QWidget* w = findChild<QWidget*>(QString::fromStdString(FMain.FocusControl)))
            w->setFocus();
        FMain.FocusControl.clear();
    }
    FLog->setVisible(m.CheckBoxShowLogs);

    for (size_t i = 0; i < FActions.size(); ++i) {
        QAction* action = FActions[i];
        if (!action)
            continue;
        const TMenuItemState& state = FMain.Menu(static_cast<TMainMenu>(i));
        action->setVisible(state.Visible);
        action->setEnabled(state.Enabled);
        const QString caption =
            state.Caption.empty() ? action->property("designCaption").toString() : QString::fromStdString(state.Caption);
        if (!caption.isEmpty() && action->text() != caption)
            action->setText(caption);
        if (action->isCheckable())
            action->setChecked(state.Checked);
    }
    // The height follows the logic's only when it changes, so the operator's own size stays.
    if (m.Height != FHeight && !isMaximized()) {
        FHeight = m.Height;
        resize(width() > 0 ? width() : 640, m.Height + menuBar()->sizeHint().height());
    }
}
