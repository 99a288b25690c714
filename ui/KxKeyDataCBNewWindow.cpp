#include "ui/KxKeyDataCBNewWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/KxFormControls.h"
#include "ui/KxFormBinding.h"
#include "ui/KxPlainText.h"

TFormKeyDataCBNewWindow::TFormKeyDataCBNewWindow(TFormKeyDataCBNew& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form), FEditScripNo(new QLineEdit(this)),
      FPanelRecords(NewPanel(this, "PanelRecords"))
{
    auto* binding = new TFormBinding(this, form);
    auto* switches = new QGridLayout;
    struct TBox { const char* caption; const char* name; bool TFormKeyDataCBNew::*value; };
    static const TBox boxes[] = {
        {"Send NSE Cash", "CheckBoxSendNSE", &TFormKeyDataCBNew::CheckBoxSendNSE},
        {"Send BSE", "CheckBoxSendBSE", &TFormKeyDataCBNew::CheckBoxSendBSE},
        {"Send INX", "CheckBoxSendINX", &TFormKeyDataCBNew::CheckBoxSendINX},
        {"Send NSE F O", "CheckBoxSendNFO", &TFormKeyDataCBNew::CheckBoxSendNFO},
        {"Send NSE Cur", "CheckBoxSendNCF", &TFormKeyDataCBNew::CheckBoxSendNCF},
        {"Send MCX", "CheckBoxSendMCX", &TFormKeyDataCBNew::CheckBoxSendMCX},
        {"Send MCX Cur", "CheckBoxSendMCF", &TFormKeyDataCBNew::CheckBoxSendMCF},
        {"Send NCDEX", "CheckBoxSendNCX", &TFormKeyDataCBNew::CheckBoxSendNCX},
        {"Send Forex", "CheckBoxSendForex", &TFormKeyDataCBNew::CheckBoxSendForex},
        {"Send ESignal", "CheckBoxSendESignal", &TFormKeyDataCBNew::CheckBoxSendESignal},
        {"Ignore Bid,Offer Qty Changes ?", "CheckBoxIgnoreBOQtyChange", &TFormKeyDataCBNew::CheckBoxIgnoreBOQtyChange},
        {"Ignore Same LTP Records?", "CheckBoxIgnoreSameLTP", &TFormKeyDataCBNew::CheckBoxIgnoreSameLTP},
        {"Force Local Time ?", "CheckBoxForceTime", &TFormKeyDataCBNew::CheckBoxForceTime},
        {"Update All", "CheckBoxUpdateAll", &TFormKeyDataCBNew::CheckBoxUpdateAll},
        {"Show", "CheckBoxShow", &TFormKeyDataCBNew::CheckBoxShow},
        {"Show Packet Process Info", "CheckBoxShowPktProcessInfo", &TFormKeyDataCBNew::CheckBoxShowPktProcessInfo},
    };
    int i = 0;
    for (const TBox& b : boxes) {
        auto* box = new TBoolCheckBox(b.caption, b.name, form.*b.value, this);
        FBoxes.push_back(box);
        switches->addWidget(box, i / 2, i % 2);
        ++i;
    }
    FSendForex = FBoxes[8];
    FSendESignal = FBoxes[9];
    FBoxes[13]->setVisible(false); // "Update All" stays hidden

    FEditScripNo->setObjectName("EditScripNo");
    connect(FEditScripNo, &QLineEdit::editingFinished, this, [this] {
        FForm.EditScripNo = FEditScripNo->text().toStdString();
        FForm.EditScripNoExit();
    });
    auto* reindex = new QPushButton("Reindex", this);
    reindex->setObjectName("SpeedButtonReindex");
    connect(reindex, &QPushButton::clicked, this, [this] { FForm.SpeedButtonReindexClick(); });

    auto* row = new QHBoxLayout;
    row->addWidget(NewPlainLabel(this, "Show for ScripNo"));
    row->addWidget(FEditScripNo);
    row->addWidget(reindex);
    row->addWidget(FPanelRecords);
    row->addStretch(1);

    auto* layout = NewMemoLayout(this, form.FrameMemo, form.FrameRefreshMemo);
    layout->insertLayout(0, switches);
    layout->insertLayout(1, row);

    form.OnChange = [this] { Refresh(); };
    form.OnBeep = [] { QApplication::beep(); };
    Refresh();
    binding->Sync();
}

TFormKeyDataCBNewWindow::~TFormKeyDataCBNewWindow()
{
    FForm.OnChange = nullptr;
    FForm.OnBeep = nullptr;
}

void TFormKeyDataCBNewWindow::Refresh()
{
    for (TBoolCheckBox* box : FBoxes)
        box->Refresh();
    FSendForex->setVisible(FForm.CheckBoxSendForexVisible);
    FSendESignal->setVisible(FForm.CheckBoxSendESignalVisible);
    if (!FEditScripNo->hasFocus())
        FEditScripNo->setText(QString::fromStdString(FForm.EditScripNo));
    FPanelRecords->setText(FForm.PanelRecords.empty() ? QStringLiteral("RTRecords")
                                                      : QString::fromStdString(FForm.PanelRecords));
}
