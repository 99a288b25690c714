#include "ui/KxConnectionControls.h"
#include "ui/KxParserNSEWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/KxFormBinding.h"
#include "ui/KxFrameDumpFileView.h"
#include "ui/KxFrameMemoView.h"

TParserNSEWindow::TParserNSEWindow(TParserNSEBase& parser, QWidget* parent)
    : QWidget(parent, Qt::Window), FParser(parser), FPanels(new TFeedPanels(kFeedStatsCaptions, this)),
      FClear(new QToolButton(this)), FTimer(new QTimer(this)), FBinding(new TFormBinding(this, parser))
{
    auto* switches = new QGridLayout;
    if (parser.Policy.ProcessCaption)
        AddCheckBox("CheckBoxProcess", parser.Policy.ProcessCaption, parser.CheckBoxProcess,
                    [](TParserNSEBase& p, bool on) { p.CheckBoxProcess = on; });
    AddCheckBox("CheckBoxParseMBP", "Parse Market  By Price ?", parser.CheckBoxParseMBP,
                [](TParserNSEBase& p, bool on) { p.CheckBoxParseMBP = on; });
    AddCheckBox("CheckBoxParseRR", "Parse Round Robin  ?", parser.CheckBoxParseRR,
                [](TParserNSEBase& p, bool on) { p.CheckBoxParseRR = on; });
    AddCheckBox("CheckBoxParseTicker", "Parse Ticker ?", parser.CheckBoxParseTicker,
                [](TParserNSEBase& p, bool on) { p.CheckBoxParseTicker = on; });
    AddCheckBox("CheckBoxClearPkt", "Clear Remaining Packet ?", parser.CheckBoxClearPkt,
                [](TParserNSEBase& p, bool on) { p.CheckBoxClearPkt = on; });
    AddCheckBox("CheckBoxShow", "Show", parser.CheckBoxShow, [](TParserNSEBase& p, bool on) {
        p.CheckBoxShow = on;
        p.ShowCounters();
    });
    if (parser.Policy.SaveRawKey) {
        AddCheckBox("CheckBoxSaveRaw", "Save Raw ?", parser.CheckBoxSaveRaw(),
                    [](TParserNSEBase& p, bool on) { p.SetCheckBoxSaveRaw(on); });
        AddCheckBox("CheckBoxBhavcopy", "Dump BhavCopy?", parser.CheckBoxBhavcopy(),
                    [](TParserNSEBase& p, bool on) { p.SetCheckBoxBhavcopy(on); });
    }
    int i = 0;
    for (QCheckBox* box : findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
        switches->addWidget(box, i / 3, i % 3);
        ++i;
    }
    FClear->setObjectName("SpeedButtonClear");
    FClear->setText("Clear");
    switches->addWidget(FClear, i / 3, i % 3);
    connect(FClear, &QToolButton::clicked, this, [this] { FParser.SpeedButtonClearClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(switches);
    layout->addWidget(FPanels);
    layout->addWidget(new TFrameMemoView(parser.MemoLogs, this), 1);
    if (parser.Policy.RawFolder)
        layout->addWidget(new TFrameDumpFileView(parser.FrameDumpFileRaw, this));
    layout->addWidget(new TFrameDumpFileView(parser.FrameNewsDump, this));
    layout->addWidget(new TFrameDumpFileView(parser.FrameErrorDump, this));
    if (parser.Bounds.Width <= 0)
        resize(640, 420);

    RefreshWhileShown(this, *FTimer, [this] { Refresh(); });
    Refresh();
    FBinding->Sync();
}

QCheckBox* TParserNSEWindow::AddCheckBox(const char* name, const char* caption, bool checked,
                                         void (*apply)(TParserNSEBase&, bool))
{
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    box->setChecked(checked);
    connect(box, &QCheckBox::clicked, this, [this, apply](bool on) { apply(FParser, on); });
    return box;
}

QCheckBox* TParserNSEWindow::CheckBox(const char* name) const
{
    return findChild<QCheckBox*>(name, Qt::FindDirectChildrenOnly);
}


void TParserNSEWindow::Refresh()
{
    FPanels->SetTexts(FeedStatsTexts(FParser.Panels));
    const std::pair<const char*, bool> boxes[] = {
        {"CheckBoxProcess", FParser.CheckBoxProcess},     {"CheckBoxParseMBP", FParser.CheckBoxParseMBP},
        {"CheckBoxParseRR", FParser.CheckBoxParseRR},     {"CheckBoxParseTicker", FParser.CheckBoxParseTicker},
        {"CheckBoxClearPkt", FParser.CheckBoxClearPkt},   {"CheckBoxShow", FParser.CheckBoxShow},
        {"CheckBoxSaveRaw", FParser.CheckBoxSaveRaw()},   {"CheckBoxBhavcopy", FParser.CheckBoxBhavcopy()},
    };
    for (const auto& [name, on] : boxes)
        if (QCheckBox* box = CheckBox(name))
            box->setChecked(on);
    if (QCheckBox* bhav = CheckBox("CheckBoxBhavcopy"))
        bhav->setVisible(FParser.CheckBoxBhavcopyVisible);
}
