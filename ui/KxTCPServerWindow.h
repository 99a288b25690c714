// The window of the TCP server: port, Start and Stop, the switches, the slot list and the
// highest slot, the auto-disconnect group, the page of rejected addresses, the panels, the
// memo and the RT log frame. It refreshes twice a second while shown. The form must outlive
// the window.
#pragma once

#include <QTimer>
#include <QWidget>

#include "connections/KxTCPServer.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TBoolCheckBox;
class TFrameDumpFileView;
class TIntEdit;

class TFormTCPServerWindow : public QWidget {
public:
    explicit TFormTCPServerWindow(TFormTCPServer& form, QWidget* parent = nullptr);

    void Refresh();

    QPushButton* ButtonServer() const { return FStart; }
    QPushButton* ButtonStop() const { return FStop; }
    QPlainTextEdit* MemoRejected() const { return FRejected; }
    QPushButton* ButtonApply() const { return FApply; }
    QPushButton* ButtonLoadFile() const { return FLoadFile; }
    QLabel* PanelMUsers() const { return FMUsers; }

private:
    QWidget* ConnectionsPage();
    QWidget* ManagePage();
    void Act(const std::function<void()>& action);
    // The memo shows the form's addresses to reject.
    void ShowRejected();

    TFormTCPServer& FForm;
    QTimer FTimer;
    TIntEdit* FPort;
    QPushButton* FStart;
    QPushButton* FStop;
    TBoolCheckBox* FAccept;
    TBoolCheckBox* FShowIn;
    TBoolCheckBox* FShowOut;
    TBoolCheckBox* FShowDropped;
    TBoolCheckBox* FAuto;
    TBoolCheckBox* FTimeBased;
    QTimeEdit* FFrom;
    QPushButton* FEdit;
    QPushButton* FSet;
    QLabel* FCUsers;
    QLabel* FMUsers;
    QPlainTextEdit* FRejected;
    QPushButton* FApply;
    QPushButton* FLoadFile;
    QLabel* FRejectedCount;
    QLabel* FRejectedPath;
    QPushButton* FViewFile;
    TFrameDumpFileView* FRTLog;
};
