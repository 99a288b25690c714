// The window of a Tick2 producer: "Send TotalBuy/Sell Qty ?" (and, for the members that
// have them, the five other "Send ..." boxes) and its memo. The producer must outlive the
// window.
#pragma once

#include <QWidget>
#include <vector>

#include "feeds/producers/KxTick2Producer.h"

class QCheckBox;
class TBoolCheckBox;
class TFormBinding;

class TTick2ProducerWindow : public QWidget {
public:
    explicit TTick2ProducerWindow(TTick2Producer& producer, QWidget* parent = nullptr);

    QCheckBox* CheckBoxTotalBS() const { return FTotalBS; }
    // A box by its name ("CheckBoxSendBidOffer", ...); nullptr when the member has none.
    QCheckBox* CheckBox(const char* name) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TTick2Producer& FProducer;
    QCheckBox* FTotalBS;
    std::vector<TBoolCheckBox*> FSendBoxes;
    TFormBinding* FBinding;
};
