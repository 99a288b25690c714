// The window of the NSE cash Tick2 producer: "Send TotalBuy/Sell Qty ?" and its memo.
// The producer must outlive the window.
#pragma once

#include <QWidget>

#include "feeds/producers/KxNSECM2Tick2.h"

class QCheckBox;
class TFormBinding;

class TFormNseCM2Tick2Window : public QWidget {
public:
    explicit TFormNseCM2Tick2Window(TFormNseCM2Tick2& producer, QWidget* parent = nullptr);

    QCheckBox* CheckBoxTotalBS() const { return FTotalBS; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFormNseCM2Tick2& FProducer;
    QCheckBox* FTotalBS;
    TFormBinding* FBinding;
};
