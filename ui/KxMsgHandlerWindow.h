// The window of a client-side message handler: page "Summary" with "Show", the counters and
// the panels of the latest packet, a progress bar over the body being read, "Reset" and the
// always-ticked "Process"; page "Messageflow" with "Show In", "Show Out", the filter, its
// "Apply", "Clear" and the flow memo. The form must outlive the window.
#pragma once

#include <QTimer>
#include <QWidget>
#include <map>
#include <string>

#include "connections/KxMsgHandler.h"
#include "ui/KxCustomFormWindow.h"

class QLabel;
class QProgressBar;
class TBoolCheckBox;
class TStringEdit;

class TFormMsgHandlerWindow : public TFormCustomWindow {
public:
    explicit TFormMsgHandlerWindow(TFormMsgHandler& form, QWidget* parent = nullptr);

    void Refresh();
    QLabel* Panel(const std::string& name) const { return FPanels.at(name); }

private:
    TFormMsgHandler& FForm;
    QTimer FTimer;
    std::map<std::string, QLabel*> FPanels;
    QProgressBar* FProgress;
    TBoolCheckBox* FShow;
    TBoolCheckBox* FShowIn;
    TBoolCheckBox* FShowOut;
    TBoolCheckBox* FApply;
    TStringEdit* FFilter;
};
