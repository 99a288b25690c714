// The window of the BSE decoder. The summary page: "Process", "Show", "Reset", "Reset VAR
// File", "Set system clock" with the clock offset it shows, the counter panels (polled twice
// a second while shown) and the error, news and VaR files. The "Messageflow" page: "Show",
// "Clear" and the flow lines. The decoder must outlive the window.
#pragma once

#include <QWidget>

#include "feeds/bse/KxParserBSE.h"
#include "ui/KxFeedPanels.h"

class QLabel;
class QPushButton;
class QTimer;
class TBoolCheckBox;

class TParserBSEWindow : public QWidget {
public:
    explicit TParserBSEWindow(TFormParserBSE& parser, QWidget* parent = nullptr);

    // Count, RcvdBytes, RejectBytes, WrCount, RdCount, MsgNo, MsgName, DataSize, DataTime, Short.
    QLabel* Panel(int i) const { return FPanels->Panel(i); }
    QLabel* LabelClockOffset() const { return FClockOffset; }
    QPushButton* Button(const char* name) const;
    void Refresh();

private:
    TFormParserBSE& FParser;
    TFeedPanels* FPanels;
    std::vector<TBoolCheckBox*> FBoxes;
    QLabel* FClockOffset;
    QTimer* FTimer;
};
