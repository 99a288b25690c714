// The windows of the NSE-family decoders and their Tick2 producers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "KxUiTestApp.h"
#include "feeds/producers/KxTick2Producers.h"
#include "feeds/nse/KxParserNCX.h"
#include "feeds/nse/KxParserNSECM.h"
#include "feeds/nse/KxParserNSECurFut.h"
#include "feeds/nse/KxParserNSEFOMay07.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsRegistry.h"
#include "tests/foundation/KxTestFolder.h"
#include "ui/KxFormWindows.h"
#include "ui/KxLinesMemo.h"
#include "ui/KxTick2ProducerWindow.h"
#include "ui/KxParserNSEWindow.h"

namespace {

struct NSEWindowTest : testing::Test {
    NSEWindowTest() { UiApp(); }
    TTestVolume Volume;
};

} // namespace

TEST_F(NSEWindowTest, DecoderWindowShowsSwitchesPanelsAndLog)
{
    TFormParserNSECM parser;
    TParserNSEWindow window(parser);
    EXPECT_EQ(window.windowTitle(), "NSE Parser");
    EXPECT_EQ(window.CheckBox("CheckBoxProcess")->text(), "Parse?");
    EXPECT_TRUE(window.CheckBox("CheckBoxParseMBP")->isChecked());
    EXPECT_FALSE(window.CheckBox("CheckBoxParseRR")->isChecked());
    EXPECT_TRUE(window.CheckBox("CheckBoxClearPkt")->isChecked());
    EXPECT_TRUE(window.CheckBox("CheckBoxBhavcopy")->isHidden());

    parser.Show();
    window.CheckBox("CheckBoxSaveRaw")->click();
    EXPECT_TRUE(parser.CheckBoxSaveRaw());
    EXPECT_EQ(ReadUserInt("CMSaveRaw", 0), 1);
    window.CheckBox("CheckBoxClearPkt")->click();
    EXPECT_FALSE(parser.CheckBoxClearPkt);
    window.CheckBox("CheckBoxShow")->click();

    const uint8_t junk[30] = {};
    parser.ProcessData("test", 1, 45000.5, junk, sizeof junk);
    parser.EnableBhavCopy(true);
    window.Refresh();
    EXPECT_EQ(window.Panel(0)->text(), "1");
    EXPECT_EQ(window.Panel(1)->text(), "30");
    EXPECT_EQ(window.Panel(2)->text(), "30");
    EXPECT_EQ(window.Panel(5)->text(), "12:00:00");
    EXPECT_FALSE(window.CheckBox("CheckBoxBhavcopy")->isHidden());
    auto* memo = window.findChild<TLinesMemo*>();
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->toPlainText().endsWith("Removed 30"));

    window.SpeedButtonClear()->click();
    EXPECT_TRUE(parser.MemoLogs.Lines().empty());
}

TEST_F(NSEWindowTest, ProducerWindowCarriesTheTotalsSwitchAndMemo)
{
    TFormNseCM2Tick2 producer;
    TTick2ProducerWindow window(producer);
    producer.Show();
    EXPECT_EQ(window.windowTitle(), "NSECM 2 Tick2");
    EXPECT_EQ(window.pos(), QPoint(0, 0));
    EXPECT_FALSE(window.CheckBoxTotalBS()->isChecked());
    window.CheckBoxTotalBS()->click();
    EXPECT_TRUE(producer.CheckBoxTotalBS);
    producer.Start(); // no master: one memo line
    auto* memo = window.findChild<TLinesMemo*>();
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->toPlainText().contains("VyNSEScripsV3.dat"));
}

TEST_F(NSEWindowTest, EveryFeedsDecoderAndProducerHasItsWindow)
{
    TFormParserNSEFO fo;
    TFormParserNSECurFut cf;
    TFormParserNCX ncx;
    struct TCase {
        TParserNSEBase& Parser;
        const char* Caption;
        const char* Process; // nullptr: no such box
        bool SaveRaw;
    };
    for (const TCase& c : {TCase{fo, "NSE Parser[FO]", "Process", true}, TCase{cf, "NSE Parser[Cur]", "Process", true},
                           TCase{ncx, "NCX Parser", nullptr, false}}) {
        std::unique_ptr<QWidget> w(CreateFormWindow(c.Parser, nullptr));
        auto* window = dynamic_cast<TParserNSEWindow*>(w.get());
        ASSERT_NE(window, nullptr) << c.Caption;
        EXPECT_EQ(window->windowTitle(), c.Caption);
        EXPECT_EQ(window->CheckBox("CheckBoxProcess") ? window->CheckBox("CheckBoxProcess")->text() : QString(),
                  c.Process ? QString(c.Process) : QString());
        EXPECT_EQ(window->CheckBox("CheckBoxSaveRaw") != nullptr, c.SaveRaw) << c.Caption;
    }

    TFormNseFO2Tick2 foProducer;
    TFormNseCF2Tick2 cfProducer;
    TFormNCX2Tick2 ncxProducer;
    for (TTick2Producer* p : std::initializer_list<TTick2Producer*>{&foProducer, &cfProducer, &ncxProducer}) {
        std::unique_ptr<QWidget> w(CreateFormWindow(*p, nullptr));
        ASSERT_NE(dynamic_cast<TTick2ProducerWindow*>(w.get()), nullptr);
        EXPECT_EQ(w->windowTitle().toStdString(), p->Caption);
    }
}
