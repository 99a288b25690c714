#include "ui/KxParserBSEWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/KxUtilsDate.h"
#include "ui/KxConnectionControls.h"
#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"
#include "ui/KxFrameDumpFileView.h"
#include "ui/KxPlainText.h"

TParserBSEWindow::TParserBSEWindow(TFormParserBSE& parser, QWidget* parent)
    : QWidget(parent, Qt::Window), FParser(parser),
      FPanels(new TFeedPanels({"Count", "RcvdBytes", "RejectBytes", "WrCount", "RdCount", "MsgNo", "MsgName",
                               "DataSize", "DataTime", "Short"},
                              nullptr)),
      FClockOffset(NewPlainLabel(nullptr)), FTimer(new QTimer(this))
{
    auto* binding = new TFormBinding(this, parser);
    auto* tabs = new QTabWidget(this);

    auto* summary = new QWidget;
    FPanels->setParent(summary);
    FClockOffset->setParent(summary);
    FClockOffset->setObjectName("LabelClockOffset");
    auto* process = new TBoolCheckBox("Process", "CheckBoxProcess", parser.CheckBoxProcess, summary);
    auto* show = new TBoolCheckBox("Show", "CheckBoxShow", parser.CheckBoxShow, summary);
    show->OnClick = [this] {
        FParser.ShowCounters();
        Refresh();
    };
    auto* clock = new TBoolCheckBox("Set system clock", "CheckBoxSetClock", parser.CheckBoxSetClock, summary);
    FBoxes = {process, show, clock};
    auto* row = new QHBoxLayout;
    for (TBoolCheckBox* b : FBoxes)
        row->addWidget(b);
    AddButton(summary, row, "Reset", "ButtonReset", [this] { FParser.ButtonResetClick(); });
    AddButton(summary, row, "Reset VAR File", "ButtonResetVarFile", [this] { FParser.ButtonResetVarFileClick(); });
    row->addStretch(1);
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->addLayout(row);
    summaryLayout->addWidget(FPanels);
    summaryLayout->addWidget(FClockOffset);
    for (TFrameDumpFile* f : {&parser.FrameErrorDump, &parser.FrameNewsDump, &parser.FrameVarDump})
        summaryLayout->addWidget(new TFrameDumpFileView(*f, summary));
    summaryLayout->addStretch(1);
    tabs->addTab(summary, "Summary");

    auto* flow = new QWidget;
    auto* flowShow = new TBoolCheckBox("Show", "CheckBoxShowFlow", parser.CheckBoxShowFlow, flow);
    FBoxes.push_back(flowShow);
    auto* flowRow = new QHBoxLayout;
    flowRow->addWidget(flowShow);
    AddButton(flow, flowRow, "Clear", "ButtonClear", [this] { FParser.ButtonClearClick(); });
    flowRow->addStretch(1);
    auto* flowLayout = new QVBoxLayout(flow);
    flowLayout->addLayout(flowRow);
    flowLayout->addWidget(new TLogLinesView(parser.MemoFlow, "MemoFlow", flow), 1);
    tabs->addTab(flow, "Messageflow");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    if (parser.Bounds.Width <= 0)
        resize(720, 460);

    RefreshWhileShown(this, *FTimer, [this] { Refresh(); });
    Refresh();
    binding->Sync();
}

QPushButton* TParserBSEWindow::Button(const char* name) const { return findChild<QPushButton*>(name); }


void TParserBSEWindow::Refresh()
{
    const TFeedStats& s = FParser.Panels;
    FPanels->SetTexts({QString::number(s.PacketNo), QString::number(s.BytesRecd), QString::number(s.RejectBytes),
                       QString::number(FParser.WrCount), QString::number(FParser.RdCount),
                       QString::number(s.MsgName), TFormParserBSE::TypeName(s.MsgName), QString::number(s.DataSize),
                       QString::fromStdString(FormatDateTime("hh:nn:ss", s.DataTime)),
                       QString::number(FParser.ShortMessages)});
    FClockOffset->setText(QString::fromStdString(FParser.LabelClockOffset));
    for (TBoolCheckBox* b : FBoxes)
        b->Refresh();
}
