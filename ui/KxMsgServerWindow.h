// The window of the message server: page "Messageflow" with "Show In", "Show Out", the
// message template and its "Apply", "Clear", the flow memo and the count of bytes removed
// while resynchronising. The form must outlive the window.
#pragma once

#include <QTimer>
#include <QWidget>

#include "connections/KxMsgServer.h"

class QLabel;
class TBoolCheckBox;
class TStringEdit;

class TFormMsgServerWindow : public QWidget {
public:
    explicit TFormMsgServerWindow(TFormMsgServer& form, QWidget* parent = nullptr);

    void Refresh();

private:
    TFormMsgServer& FForm;
    QTimer FTimer;
    TBoolCheckBox* FShowIn;
    TBoolCheckBox* FShowOut;
    TBoolCheckBox* FApply;
    TStringEdit* FTemplate;
    QLabel* FBytesRemoved;
};
