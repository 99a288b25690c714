#include "ui/KxTick2ProducerWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QVBoxLayout>

#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"
#include "ui/KxFrameMemoView.h"

TTick2ProducerWindow::TTick2ProducerWindow(TTick2Producer& producer, QWidget* parent)
    : QWidget(parent, Qt::Window), FProducer(producer), FTotalBS(new QCheckBox("Send TotalBuy/Sell Qty ?", this)),
      FBinding(new TFormBinding(this, producer))
{
    FTotalBS->setObjectName("CheckBoxTotalBS");
    FTotalBS->setChecked(producer.CheckBoxTotalBS);
    connect(FTotalBS, &QCheckBox::clicked, this, [this](bool on) { FProducer.CheckBoxTotalBS = on; });
    auto* boxes = new QGridLayout;
    if (producer.Policy.SendBoxes)
        FSendBoxes = {
            new TBoolCheckBox("Send PClose Record ?", "CheckBoxSendPClose", producer.CheckBoxSendPClose, this),
            new TBoolCheckBox("Send Trade Record ?", "CheckBoxSendTrade", producer.CheckBoxSendTrade, this),
            new TBoolCheckBox("Send Summary Record ?", "CheckBoxSendSummary", producer.CheckBoxSendSummary, this),
            new TBoolCheckBox("Send Bid/Offer ?", "CheckBoxSendBidOffer", producer.CheckBoxSendBidOffer, this),
            new TBoolCheckBox("Send Trades ?", "CheckBoxSendTrades", producer.CheckBoxSendTrades, this)};
    int i = 0;
    for (TBoolCheckBox* b : FSendBoxes) {
        boxes->addWidget(b, i / 2, i % 2);
        ++i;
    }
    boxes->addWidget(FTotalBS, i / 2, i % 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(new TFrameMemoView(producer.FrameMemo, this), 1);
    FBinding->Sync();
}

QCheckBox* TTick2ProducerWindow::CheckBox(const char* name) const { return findChild<QCheckBox*>(name); }

void TTick2ProducerWindow::showEvent(QShowEvent* event)
{
    // The main form sets the totals box with the five-level switch.
    FTotalBS->setChecked(FProducer.CheckBoxTotalBS);
    for (TBoolCheckBox* b : FSendBoxes)
        b->Refresh();
    QWidget::showEvent(event);
}
