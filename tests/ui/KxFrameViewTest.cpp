#include "ui/KxFrameMemoView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "KxUiTestApp.h"
#include "console/tools/KxFileDialog.h"
#include "foundation/KxUtilsDialog.h"
#include "tests/foundation/KxTestFolder.h"
#include "ui/KxFrameAppInfoView.h"
#include "ui/KxFrameDumpFileView.h"
#include "ui/KxFrameRefreshListView.h"
#include "ui/KxLinesMemo.h"

namespace {

struct ViewTest : testing::Test {
    ViewTest() { UiApp(); }
};

QStringList Texts(const QList<QAction*>& actions)
{
    QStringList out;
    for (const QAction* a : actions)
        out << (a->isSeparator() ? "-" : a->text());
    return out;
}

} // namespace

TEST_F(ViewTest, MemoFollowsItsModelAndCatchesUpWhenShownAgain)
{
    TFrameMemo memo("Test");
    memo.AddLine("before");
    TFrameMemoView view(memo);
    EXPECT_EQ(view.MemoC()->toPlainText(), "before");
    EXPECT_EQ(view.MemoC()->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(view.MemoC()->palette().color(QPalette::Text), QColor(Qt::cyan));

    view.show();
    memo.AddLine("shown");
    EXPECT_EQ(view.MemoC()->toPlainText(), "before\nshown");

    view.hide();
    memo.Clear1Click();
    memo.AddLine("while hidden");
    EXPECT_EQ(view.MemoC()->toPlainText(), "before\nshown");
    view.show();
    EXPECT_EQ(view.MemoC()->toPlainText(), "while hidden");

    EXPECT_EQ(Texts(view.PopupMenu()->actions()), (QStringList{"Clear", "-", "Save"}));
    // "Save" asks through the file dialog service for a Csv file and writes the lines there.
    TTestFolder folder;
    std::vector<TFileDialogRequest> asked;
    SetFileDialogHandler([&](const TFileDialogRequest& r) -> std::optional<std::string> {
        asked.push_back(r);
        return folder / "memo.Csv";
    });
    view.PopupMenu()->actions().last()->trigger();
    SetFileDialogHandler(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Kind, TFileDialogRequest::TKind::Save);
    EXPECT_EQ(asked[0].DefaultExt, "Csv");
    EXPECT_NE(folder.Read("memo.Csv").find("while hidden"), std::string::npos);

    view.PopupMenu()->actions().first()->trigger();
    EXPECT_TRUE(memo.Lines().empty());
    EXPECT_EQ(view.MemoC()->toPlainText(), "");
}

TEST_F(ViewTest, RefreshMemoBoxesSetTheModel)
{
    TFrameRefreshMemo memo;
    TFrameRefreshMemoView view(memo);
    view.show();
    EXPECT_EQ(view.MemoR()->toPlainText(), "Data Size");
    EXPECT_EQ(view.MemoR()->palette().color(QPalette::Text), QColor(Qt::green));
    view.CheckBoxTime()->setChecked(false);
    memo.AddNumber(42);
    EXPECT_EQ(view.MemoR()->toPlainText(), "Data Size\n  42");
    view.CheckBoxShow()->setChecked(false);
    EXPECT_FALSE(memo.CheckBoxShow);
}

TEST_F(ViewTest, DumpFileFrameShowsNameSizeAndOpenState)
{
    TTestVolume volume;
    TFrameDumpFile frame("FrameNewsDump");
    frame.DatePattern = "";
    TFrameDumpFileView view(frame);
    view.show();
    EXPECT_EQ(view.objectName(), "FrameNewsDump");
    EXPECT_EQ(view.CheckBoxSave()->text(), "Save?");
    EXPECT_EQ(view.PanelSize()->text(), "Size");

    frame.WriteLine("news");
    EXPECT_EQ(view.EditFileName()->text().toStdString(), frame.EditFileName);
    EXPECT_FALSE(view.EditFileName()->isEnabled());
    EXPECT_EQ(view.PanelSize()->text(), "6");
    frame.CloseFile();
    EXPECT_TRUE(view.EditFileName()->isEnabled());

    // A typed name is what Reset asks about.
    const std::string typed = volume.Folder() / "typed.txt";
    view.EditFileName()->clear();
    QTest::keyClicks(view.EditFileName(), QString::fromStdString(typed));
    EXPECT_EQ(frame.EditFileName, typed);
    std::string asked;
    SetDialogHandler([&](const TDialogRequest& r) {
        asked = r.Message;
        return TModalResult::mrNo;
    });
    view.SpeedButtonReset()->click();
    SetDialogHandler(nullptr);
    EXPECT_EQ(asked, "Do you want to reset " + typed + " ?");

    view.CheckBoxSave()->setChecked(false);
    EXPECT_FALSE(frame.CheckBoxSave);
}

TEST_F(ViewTest, AppInfoStripShowsValuesInBold)
{
    TFrameAppInfo info;
    TFrameAppInfoView view(info);
    info.SetValues("/opt/zi/", "2.4", "1.0.0.7", 46368.5);
    EXPECT_EQ(view.LabelAppPath()->text(), "/opt/zi/");
    EXPECT_EQ(view.LabelExeVersionNo()->text(), "1.0.0.7");
    EXPECT_TRUE(view.LabelDateTime()->font().bold());
    QStringList captions;
    for (const QLabel* l : view.findChildren<QLabel*>())
        if (l->objectName().isEmpty())
            captions << l->text();
    EXPECT_EQ(captions, (QStringList{"Path: ", "Deployer Version No: ", "Exe Version No: ", "Date & Time: "}));
}
