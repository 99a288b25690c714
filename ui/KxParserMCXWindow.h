// The window of the MCX or MCX-SX decoder: "Parse Market  By Price ?", "Show", the counter
// panels (polled twice a second while shown), the log memo with "Clear". The decoder must
// outlive the window.
#pragma once

#include <QWidget>

#include "feeds/mcx/KxParserMCX.h"
#include "ui/KxFeedPanels.h"

class QTimer;
class QToolButton;
class TBoolCheckBox;

class TParserMCXWindow : public QWidget {
public:
    explicit TParserMCXWindow(TParserMCX& parser, QWidget* parent = nullptr);

    // PacketNo, BytesRecd, Rejected, MsgCount, PCount, DataTime, DataSize, MsgName.
    QLabel* Panel(int i) const { return FPanels->Panel(i); }
    QToolButton* SpeedButtonClear() const { return FClear; }
    void Refresh();

private:
    TParserMCX& FParser;
    TFeedPanels* FPanels;
    TBoolCheckBox* FParseMBP;
    TBoolCheckBox* FShow;
    QToolButton* FClear;
    QTimer* FTimer;
};
