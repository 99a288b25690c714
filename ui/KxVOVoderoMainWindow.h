// The window of the main form ("RT Server"): the menus, the settings panel with the
// operator's check boxes, the counters, the warning panel, the sender and receiver status
// memos and the log memo. It follows the logic through its change slot and refreshes the
// counters twice a second while shown. The form must outlive the window.
#pragma once

#include <QMainWindow>
#include <array>
#include <string>

#include "console/KxVOVoderoMain.h"
#include "ui/KxCustomMainFormWindow.h"

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TBoolCheckBox;
class TFrameMemoView;

class TFormVOVoderoMainWindow : public TFormCustomMainWindow {
public:
    explicit TFormVOVoderoMainWindow(TFormVOVoderoMain& form, QWidget* parent = nullptr);
    ~TFormVOVoderoMainWindow() override;

    QCheckBox* CheckBox(const char* name) const;
    QLabel* Label(const char* name) const;
    QAction* Action(TMainMenu item) const { return FActions[static_cast<size_t>(item)]; }
    QAction* ActionByText(const QString& path) const;
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* AddCheckBox(const char* name, const char* caption, void (TFormVOVoderoMain::*click)(bool));
    QLabel* AddPanel(const char* name, const char* caption);
    QAction* AddItem(QMenu* menu, const char* caption);
    void BuildMenus();
    // Shows the form behind a menu item; menu names an exchange menu, else it is empty.
    void ShowWindowOf(const std::string& item, const std::string& menu = {});

    TFormVOVoderoMain& FMain;
    std::array<QAction*, static_cast<size_t>(TMainMenu::Count)> FActions{};
    QWidget* FSettings;
    QWidget* FPanels;
    QLabel* FAlertMsg;
    QLabel* FAlertReason;
    QWidget* FReportIssue;
    QPlainTextEdit* FSenderStatus;
    QPlainTextEdit* FReceiverStatus;
    // "PanelEditProcessSetting": the receivers' processing switch.
    QWidget* FProcessPanel;
    TBoolCheckBox* FProcessBox = nullptr;
    QPushButton* FProcessSet = nullptr;
    QLabel* FProcessLabel = nullptr;
    TFrameMemoView* FLog;
    QTimer* FTimer;
    int32_t FHeight = 0;
};
