#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "KxUiTestApp.h"
#include "tests/store/KxStoreChain.h"
#include "ui/KxKeyDataCBNewWindow.h"
#include "ui/KxKeyDataMemWindow.h"
#include "ui/KxTick2BuilderWindow.h"

namespace {

struct StoreWindows : testing::Test {
    StoreWindows() { UiApp(); }
    TStoreChain Chain;
};

template <typename W>
W* Child(QWidget& window, const char* name)
{
    W* w = window.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

} // namespace

TEST_F(StoreWindows, TickStoreWindowShowsAndSetsItsSwitches)
{
    TFormKeyDataCBNew& form = *Chain.KeyData;
    TFormKeyDataCBNewWindow window(form);
    EXPECT_EQ(window.windowTitle(), "Real-time Data ( CB )");
    form.Show();

    QCheckBox* mcx = Child<QCheckBox>(window, "CheckBoxSendMCX");
    EXPECT_EQ(mcx->text(), "Send MCX");
    EXPECT_TRUE(mcx->isChecked());
    mcx->click();
    EXPECT_FALSE(form.CheckBoxSendMCX);
    EXPECT_FALSE(Child<QCheckBox>(window, "CheckBoxSendForex")->isVisible());
    form.ShowForexESignal(true);
    EXPECT_TRUE(Child<QCheckBox>(window, "CheckBoxSendForex")->isVisible());

    QLineEdit* scrip = Child<QLineEdit>(window, "EditScripNo");
    scrip->setText("4321");
    emit scrip->editingFinished();
    EXPECT_EQ(form.ShowScripNo, 4321);

    ASSERT_EQ(Chain.Process({Trade(5, At(11, 0, 0), 10, 5)}), 1);
    EXPECT_EQ(Child<QLabel>(window, "PanelRecords")->text(), "1");
}

TEST_F(StoreWindows, MemoryStoreWindowButtons)
{
    TFormKeyDataMem& form = *Chain.Mem;
    TFormKeyDataMemWindow window(form);
    EXPECT_EQ(window.windowTitle(), "Real-time Data ( mem)");
    form.Show();
    Child<QCheckBox>(window, "CheckBoxShow")->click();
    EXPECT_TRUE(form.CheckBoxShow);
    ASSERT_EQ(Chain.Process({Trade(5, At(11, 0, 0), 10, 5), Trade(6, At(11, 0, 0), 10, 5)}), 2);
    EXPECT_EQ(Child<QLabel>(window, "PanelRecords")->text(), "2");

    Child<QLineEdit>(window, "EditCompNo")->setText("6");
    const size_t before = form.FrameMemo.Lines().size();
    Child<QPushButton>(window, "ButtonShow")->click();
    EXPECT_EQ(form.ShowScripNo, 6);
    ASSERT_EQ(form.FrameMemo.Lines().size(), before + 1);
    EXPECT_NE(form.FrameMemo.Lines().back().find("    6 T"), std::string::npos) << form.FrameMemo.Lines().back();

    form.CheckBoxKeepAllTradesVisible = false;
    window.Refresh();
    EXPECT_FALSE(Child<QCheckBox>(window, "CheckBoxKeepAllTrades")->isVisible());
}

TEST_F(StoreWindows, BuilderWindowShowsItsFiles)
{
    TFormTick2BuilderWindow window(*Chain.Builder);
    Chain.Builder->Show();
    ASSERT_EQ(Chain.Process({Trade(5, At(11, 0, 0), 10, 5)}), 1);
    QLineEdit* t2 = Child<QLineEdit>(window, "EditFileName");
    EXPECT_TRUE(t2->text().endsWith("20240315.t2")) << t2->text().toStdString();
}

TEST_F(StoreWindows, BuilderPagesDriveTheDeletionsAndTheExport)
{
    TFormTick2Builder& form = *Chain.Builder;
    TFormTick2BuilderWindow window(form);
    form.Show();
    auto* exch = Child<QLineEdit>(window, "EditExch");
    auto* scrips = Child<QPlainTextEdit>(window, "MemoScripNos");
    EXPECT_FALSE(exch->isEnabled()) << "\"Scrip Nos: \" is chosen at design";
    EXPECT_TRUE(scrips->isEnabled());
    Child<QRadioButton>(window, "RadioExch")->click();
    EXPECT_TRUE(form.RadioExch);
    EXPECT_TRUE(exch->isEnabled());
    EXPECT_FALSE(scrips->isEnabled());
    QTest::keyClicks(exch, "b");
    EXPECT_EQ(form.EditExch, "B");

    ASSERT_EQ(Chain.Process({Trade(5, At(11, 0, 0), 10, 5)}), 1);
    auto* exportOHLC = Child<QPushButton>(window, "ButtonExportOHLC");
    auto* stop = Child<QPushButton>(window, "ButtonStop");
    EXPECT_FALSE(stop->isEnabled());
    exportOHLC->click();
    EXPECT_FALSE(exportOHLC->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    stop->click();
    EXPECT_TRUE(exportOHLC->isEnabled());
    EXPECT_EQ(form.FrameMemo.Lines().back(), "OHLC export stopped: 0 of 1 rows written");
}
