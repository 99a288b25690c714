// The windows of the UDP senders: the multiple sender with its five destination frames,
// and the list sender with its addresses memo and port. The forms must outlive the windows.
#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

#include "connections/KxUDPServer.h"
#include "connections/KxUDPServerV2.h"

class QLabel;
class QPlainTextEdit;
class TBoolCheckBox;
class TIntEdit;
class TStringEdit;

// One destination: address, port, "Send ?" and the counters' panels.
class TFrameUDPSendView : public QWidget {
public:
    explicit TFrameUDPSendView(TFrameUDPSend& frame, QWidget* parent = nullptr);
    void Refresh();
    TBoolCheckBox* CheckBoxUDPSend() const { return FSend; }

private:
    TFrameUDPSend& FFrame;
    TStringEdit* FAddress;
    TIntEdit* FPort;
    TBoolCheckBox* FSend;
    QLabel* FPanels[4];
};

class TFormUDPServerWindow : public QWidget {
public:
    explicit TFormUDPServerWindow(TFormUDPServer& form, QWidget* parent = nullptr);
    void Refresh();
    TFrameUDPSendView* Frame(int tag) const { return FFrames[static_cast<size_t>(tag - 1)]; }

private:
    TFormUDPServer& FForm;
    QTimer FTimer;
    std::vector<TFrameUDPSendView*> FFrames;
};

class TFormUDPServerV2Window : public QWidget {
public:
    explicit TFormUDPServerV2Window(TFormUDPServerV2& form, QWidget* parent = nullptr);
    void Refresh();
    QPlainTextEdit* MemoIPs() const { return FMemo; }
    TBoolCheckBox* CheckBoxUDPSend() const { return FSend; }

private:
    TFormUDPServerV2& FForm;
    QTimer FTimer;
    QPlainTextEdit* FMemo;
    TIntEdit* FPort;
    TBoolCheckBox* FSend;
    QLabel* FPanels[4];
};
