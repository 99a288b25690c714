// The windows of the BSE and MCX decoders, of their producers with the "Send ..." boxes, and
// of the older MCX path's form.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

#include "KxUiTestApp.h"
#include "feeds/bse/KxParserBSE.h"
#include "feeds/mcx/KxParserMCX.h"
#include "feeds/producers/KxMCXFeed2Tick2.h"
#include "feeds/producers/KxTick2Producers.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsRegistry.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxBSEPacketBuilder.h"
#include "tools/KxMCXPacketBuilder.h"
#include "ui/KxFormControls.h"
#include "ui/KxFormWindows.h"
#include "ui/KxLinesMemo.h"
#include "ui/KxMCXFeed2Tick2Window.h"
#include "ui/KxParserBSEWindow.h"
#include "ui/KxParserMCXWindow.h"
#include "ui/KxTick2ProducerWindow.h"

namespace {

struct BSEMCXWindowTest : testing::Test {
    BSEMCXWindowTest() { UiApp(); }
    TTestVolume Volume;
};

} // namespace

TEST_F(BSEMCXWindowTest, BSEDecoderWindowShowsItsPagesAndTheClockOffset)
{
    TFormParserBSE parser;
    std::unique_ptr<QWidget> w(CreateFormWindow(parser, nullptr));
    auto* window = dynamic_cast<TParserBSEWindow*>(w.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "BSE(IML) Parser");
    parser.Show();
    window->findChild<QCheckBox*>("CheckBoxShow")->click();
    window->findChild<QCheckBox*>("CheckBoxShowFlow")->click();
    window->findChild<QCheckBox*>("CheckBoxSetClock")->click();
    EXPECT_TRUE(parser.CheckBoxShow && parser.CheckBoxShowFlow && parser.CheckBoxSetClock);

    const TBytes bytes = Joined({BSETimeMessage(11, 30), TBytes(3, 1)});
    parser.ProcessData("UDP", 1, 45000.5, bytes.data(), static_cast<int32_t>(bytes.size()));
    window->Refresh();
    EXPECT_EQ(window->Panel(0)->text(), "1");
    EXPECT_EQ(window->Panel(1)->text(), QString::number(bytes.size()));
    EXPECT_EQ(window->Panel(2)->text(), "3");
    EXPECT_EQ(window->Panel(5)->text(), "1908");
    EXPECT_EQ(window->Panel(6)->text(), "Time");
    EXPECT_TRUE(window->LabelClockOffset()->text().startsWith("Exchange time 11:30, clock"));
    auto* flow = window->findChild<QPlainTextEdit*>("MemoFlow");
    ASSERT_NE(flow, nullptr);
    const auto& lines = parser.MemoFlow.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("Clock,Exchange time 11:30"), std::string::npos);
    EXPECT_NE(lines.back().find("Removed,3"), std::string::npos);
    window->Button("ButtonClear")->click();
    EXPECT_TRUE(parser.MemoFlow.Lines().empty());
    ASSERT_NE(window->Button("ButtonResetVarFile"), nullptr);
}

TEST_F(BSEMCXWindowTest, MCXDecoderWindowShowsPanelsAndLog)
{
    TFormParserMCXSX parser;
    std::unique_ptr<QWidget> w(CreateFormWindow(parser, nullptr));
    auto* window = dynamic_cast<TParserMCXWindow*>(w.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "MCX-Cur Parser");
    parser.Show();
    window->findChild<QCheckBox*>("CheckBoxShow")->click();
    window->findChild<QCheckBox*>("CheckBoxParseMBP")->click();
    EXPECT_FALSE(parser.CheckBoxParseMBP);

    const TBytes junk{'A', 'B', 'C', 'D', 'E', 'F', 'G'};
    parser.ProcessData("UDP", 1, 45000.5, junk.data(), static_cast<int32_t>(junk.size()));
    window->Refresh();
    EXPECT_EQ(window->Panel(1)->text(), "7");
    EXPECT_EQ(window->Panel(2)->text(), "7");
    auto* memo = window->findChild<TLinesMemo*>();
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->toPlainText().endsWith("CheckHeader CompSize 0"));
    window->SpeedButtonClear()->click();
    EXPECT_TRUE(parser.MemoLogs.Lines().empty());
}

TEST_F(BSEMCXWindowTest, ProducersWithTheSendBoxesShowThem)
{
    TFormIML2Tick2 bse;
    TFormMCXExchFeed2Tick2 mcx;
    TFormMCXSX2Tick2 mcxsx;
    for (TTick2Producer* p : std::initializer_list<TTick2Producer*>{&bse, &mcx, &mcxsx}) {
        SCOPED_TRACE(p->Caption);
        std::unique_ptr<QWidget> w(CreateFormWindow(*p, nullptr));
        auto* window = dynamic_cast<TTick2ProducerWindow*>(w.get());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), p->Caption);
        QCheckBox* bidOffer = window->CheckBox("CheckBoxSendBidOffer");
        EXPECT_EQ(bidOffer != nullptr, p != &mcxsx);
        if (!bidOffer)
            continue;
        EXPECT_TRUE(bidOffer->isChecked());
        EXPECT_FALSE(window->CheckBox("CheckBoxSendTrades")->isChecked());
        bidOffer->click();
        window->CheckBox("CheckBoxSendTrades")->click();
        EXPECT_FALSE(p->CheckBoxSendBidOffer);
        EXPECT_TRUE(p->CheckBoxSendTrades);
    }
}

TEST_F(BSEMCXWindowTest, TheOlderMCXFormKeepsItsOneSetting)
{
    const std::string key = GetExeDrive() + "MCXFeedParser-ProcessOnlyTodayData";
    {
        TFormMCXFeed2Tick2 form;
        EXPECT_EQ(form.Caption, "MCXFeed 2 Tick2");
        EXPECT_EQ(form.WindowStateKey, GetExeDrive() + "-MCXFeed2Tick2");
        EXPECT_EQ(form.Symbols.Count(), 0);
        std::unique_ptr<QWidget> w(CreateFormWindow(form, nullptr));
        auto* window = dynamic_cast<TFormMCXFeed2Tick2Window*>(w.get());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->CheckBoxProcessToday()->isChecked());
        window->CheckBoxProcessToday()->click();
        EXPECT_EQ(ReadUserInt(key, 1), 0);
    }
    TFormMCXFeed2Tick2 again;
    EXPECT_FALSE(again.CheckBoxProcessToday);
}
