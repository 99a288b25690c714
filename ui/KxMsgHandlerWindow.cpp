#include "ui/KxMsgHandlerWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/KxConnectionControls.h"
#include "ui/KxFormControls.h"
#include "ui/KxPlainText.h"

namespace {

// The panels of page "Summary", in their order.
constexpr const char* kPanels[] = {"Count", "RcvdBytes", "RejectBytes", "WrCount", "RdCount", "MsgNo",
                                   "DataTime", "MsgName", "DataSize", "SeqNo", "LoopNo"};

} // namespace

TFormMsgHandlerWindow::TFormMsgHandlerWindow(TFormMsgHandler& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form)
{

    auto* summary = new QWidget(this);
    FShow = new TBoolCheckBox("Show", "CheckBoxShow", form.CheckBoxShow, summary);
    auto* grid = new QGridLayout;
    int i = 0;
    for (const char* name : kPanels) {
        QLabel* panel = NewPanel(summary, (std::string("Panel") + name).c_str());
        FPanels[name] = panel;
        grid->addWidget(NewPlainLabel(summary, name), i / 4 * 2, i % 4);
        grid->addWidget(panel, i / 4 * 2 + 1, i % 4);
        ++i;
    }
    FProgress = new QProgressBar(summary);
    FProgress->setObjectName("ProgressBar");
    auto* reset = new QPushButton("Reset", summary);
    reset->setObjectName("ButtonReset");
    connect(reset, &QPushButton::clicked, this, [this] {
        FForm.ButtonResetClick();
        Refresh();
    });
    // Processing is always on.
    auto* process = new QCheckBox("Process", summary);
    process->setObjectName("CheckBoxProcess");
    process->setChecked(true);
    process->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FShow);
    buttons->addStretch(1);
    buttons->addWidget(process);
    buttons->addWidget(reset);
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->addLayout(buttons);
    summaryLayout->addLayout(grid);
    summaryLayout->addWidget(FProgress);
    summaryLayout->addStretch(1);

    auto* flow = new QWidget(this);
    FShowIn = new TBoolCheckBox("Show In", "CheckBoxShowIn", form.CheckBoxShowIn, flow);
    FShowOut = new TBoolCheckBox("Show Out", "CheckBoxShowOut", form.CheckBoxShowOut, flow);
    FFilter = new TStringEdit("EditFilter", form.EditFilter, flow);
    FApply = new TBoolCheckBox("Apply", "CheckBoxApply", form.CheckBoxApply, flow);
    auto* clear = new QPushButton("Clear", flow);
    clear->setObjectName("ButtonClear");
    connect(clear, &QPushButton::clicked, this, [this] { FForm.ButtonClearClick(); });
    auto* row = new QHBoxLayout;
    row->addWidget(FShowIn);
    row->addWidget(FShowOut);
    row->addWidget(NewPlainLabel(flow, "Filter Msgs like"));
    row->addWidget(FFilter);
    row->addWidget(FApply);
    row->addWidget(clear);
    row->addStretch(1);
    auto* flowLayout = new QVBoxLayout(flow);
    flowLayout->addLayout(row);
    flowLayout->addWidget(new TLogLinesView(form.MemoFlow, "MemoFlow", flow), 1);

    auto* tabs = new QTabWidget(this);
    tabs->addTab(summary, "Summary");
    tabs->addTab(flow, "Messageflow");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    RefreshWhileShown(this, FTimer, [this] { Refresh(); });
    Refresh();
}

void TFormMsgHandlerWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    for (TBoolCheckBox* box : {FShow, FShowIn, FShowOut, FApply})
        box->Refresh();
    FFilter->Refresh();
    TProcessorPacket& cutter = FForm.Cutter();
    auto set = [this](const char* name, const std::string& text) {
        FPanels.at(name)->setText(QString::fromStdString(text));
    };
    // The rejected bytes always show; the rest only while "Show" is ticked.
    set("RejectBytes", std::to_string(cutter.BytesSkipped));
    set("MsgNo", FForm.PanelMsgNo);
    set("MsgName", FForm.PanelMsgName);
    if (!FForm.CheckBoxShow)
        return;
    set("Count", std::to_string(cutter.Appends));
    set("RcvdBytes", std::to_string(cutter.TotalBytes));
    set("WrCount", std::to_string(cutter.Buffer().WriteIndex));
    set("RdCount", std::to_string(cutter.Buffer().ReadIndex));
    set("DataTime", FForm.PanelDataTime);
    set("DataSize", FForm.PanelDataSize);
    set("SeqNo", FForm.PanelSeqNo);
    set("LoopNo", FForm.PanelLoopNo);
    FProgress->setMaximum(std::max(FForm.ProgressMax, 1));
    FProgress->setValue(cutter.InPacket ? std::min(cutter.Buffer().DataLength(), FForm.ProgressMax) : 0);
}
