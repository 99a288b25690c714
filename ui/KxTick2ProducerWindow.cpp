#include "ui/KxTick2ProducerWindow.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "ui/KxFormBinding.h"
#include "ui/KxFrameMemoView.h"

TTick2ProducerWindow::TTick2ProducerWindow(TTick2Producer& producer, QWidget* parent)
    : QWidget(parent, Qt::Window), FProducer(producer), FTotalBS(new QCheckBox("Send TotalBuy/Sell Qty ?", this)),
      FBinding(new TFormBinding(this, producer))
{
    FTotalBS->setObjectName("CheckBoxTotalBS");
    FTotalBS->setChecked(producer.CheckBoxTotalBS);
    connect(FTotalBS, &QCheckBox::clicked, this, [this](bool on) { FProducer.CheckBoxTotalBS = on; });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FTotalBS);
    layout->addWidget(new TFrameMemoView(producer.FrameMemo, this), 1);
    FBinding->Sync();
}

void TTick2ProducerWindow::showEvent(QShowEvent* event)
{
    // The main form sets the box with the five-level switch.
    FTotalBS->setChecked(FProducer.CheckBoxTotalBS);
    QWidget::showEvent(event);
}
