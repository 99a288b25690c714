// The window of a Tick2 producer: "Send TotalBuy/Sell Qty ?" and its memo. The producer
// must outlive the window.
#pragma once

#include <QWidget>

#include "feeds/producers/KxTick2Producer.h"

class QCheckBox;
class TFormBinding;

class TTick2ProducerWindow : public QWidget {
public:
    explicit TTick2ProducerWindow(TTick2Producer& producer, QWidget* parent = nullptr);

    QCheckBox* CheckBoxTotalBS() const { return FTotalBS; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TTick2Producer& FProducer;
    QCheckBox* FTotalBS;
    TFormBinding* FBinding;
};
