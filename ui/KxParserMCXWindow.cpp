#include "ui/KxConnectionControls.h"
#include "ui/KxParserMCXWindow.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"
#include "ui/KxFrameMemoView.h"

TParserMCXWindow::TParserMCXWindow(TParserMCX& parser, QWidget* parent)
    : QWidget(parent, Qt::Window), FParser(parser), FPanels(new TFeedPanels(kFeedStatsCaptions, this)),
      FParseMBP(new TBoolCheckBox("Parse Market  By Price ?", "CheckBoxParseMBP", parser.CheckBoxParseMBP, this)),
      FShow(new TBoolCheckBox("Show", "CheckBoxShow", parser.CheckBoxShow, this)), FClear(new QToolButton(this)),
      FTimer(new QTimer(this))
{
    auto* binding = new TFormBinding(this, parser);
    FShow->OnClick = [this] {
        FParser.ShowCounters();
        Refresh();
    };
    FClear->setObjectName("SpeedButtonClear");
    FClear->setText("Clear");
    connect(FClear, &QToolButton::clicked, this, [this] { FParser.SpeedButtonClearClick(); });

    auto* switches = new QHBoxLayout;
    switches->addWidget(FParseMBP);
    switches->addWidget(FShow);
    switches->addWidget(FClear);
    switches->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(switches);
    layout->addWidget(FPanels);
    layout->addWidget(new TFrameMemoView(parser.MemoLogs, this), 1);
    if (parser.Bounds.Width <= 0)
        resize(640, 360);

    RefreshWhileShown(this, *FTimer, [this] { Refresh(); });
    Refresh();
    binding->Sync();
}


void TParserMCXWindow::Refresh()
{
    FPanels->SetTexts(FeedStatsTexts(FParser.Panels));
    FParseMBP->Refresh();
    FShow->Refresh();
}
