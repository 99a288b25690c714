// The window of an NSE-family decoder: its switches, the counter panels, the log memo with
// "Clear", and its dump files. Panels and switches catch up twice a second while shown.
// The decoder must outlive the window.
#pragma once

#include <QWidget>

#include "feeds/nse/KxParserNSEBase.h"
#include "ui/KxFeedPanels.h"

class QCheckBox;
class QLabel;
class QTimer;
class QToolButton;
class TFormBinding;

class TParserNSEWindow : public QWidget {
public:
    explicit TParserNSEWindow(TParserNSEBase& parser, QWidget* parent = nullptr);

    // The panels in their order: PacketNo, BytesRecd, Rejected, MsgCount, PCount,
    // DataTime, DataSize, MsgName.
    QLabel* Panel(int i) const { return FPanels->Panel(i); }
    QCheckBox* CheckBox(const char* name) const;
    QToolButton* SpeedButtonClear() const { return FClear; }

    // Shows the decoder's state: the panels, the switches, the bhav-copy box.
    void Refresh();

private:
    QCheckBox* AddCheckBox(const char* name, const char* caption, bool checked, void (*apply)(TParserNSEBase&, bool));

    TParserNSEBase& FParser;
    TFeedPanels* FPanels;
    QToolButton* FClear;
    QTimer* FTimer;
    TFormBinding* FBinding;
};
