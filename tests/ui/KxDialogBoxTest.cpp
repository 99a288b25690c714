#include "ui/KxDialogBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMainWindow>
#include <QTimer>

#include "KxUiTestApp.h"

namespace {

struct DialogTest : testing::Test {
    DialogTest() { UiApp(); }
    ~DialogTest() override { SetDialogHandler(nullptr); }
};

// Clicks the box's button of that index as soon as the box is up.
void ClickWhenShown(size_t index)
{
    QTimer::singleShot(0, [index] {
        auto* box = dynamic_cast<TDialogBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->Buttons().at(index)->click();
    });
}

} // namespace

TEST_F(DialogTest, CaptionsRenameTheButtonsInTheirOrder)
{
    TDialogRequest r;
    r.Message = "Overwrite?";
    r.Type = TMsgDlgType::mtConfirmation;
    r.Buttons = mbYesNo;
    r.Captions = {"Overwrite"};
    TDialogBox box(r);
    ASSERT_EQ(box.Buttons().size(), 2u);
    EXPECT_EQ(box.Buttons()[0]->text(), "Overwrite");
    EXPECT_EQ(box.Buttons()[0]->width(), 90);
    EXPECT_TRUE(box.Buttons()[1]->text().contains("No"));
    EXPECT_EQ(box.icon(), QMessageBox::Question);
    EXPECT_EQ(box.windowTitle(), "Confirm");
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);

    // More captions than buttons: the extra ones are left over.
    r.Buttons = mbOKCancel;
    r.Captions = {"Go", "Stop", "Spare"};
    TDialogBox two(r);
    EXPECT_EQ(two.Buttons()[0]->text(), "Go");
    EXPECT_EQ(two.Buttons()[1]->text(), "Stop");
}

TEST_F(DialogTest, InstalledBoxAnswersWithTheButtonPressed)
{
    InstallDialogBox();
    ClickWhenShown(2);
    EXPECT_EQ(MessageDlgWithCaptions("Local File with same name already uploaded.",
                                     TMsgDlgType::mtConfirmation, mbYesNoCancel,
                                     {"Append", "Overwrite", "Cancel"}),
              TModalResult::mrCancel);
    ClickWhenShown(0);
    EXPECT_EQ(MessageDlg("Restart?", TMsgDlgType::mtConfirmation, mbYesNo), TModalResult::mrYes);
}

TEST_F(DialogTest, ABoxStandsAboveEveryWindowAsItsOwnersModalChild)
{
    InstallDialogBox();
    QMainWindow main;
    main.show();
    QTimer::singleShot(0, [&main] {
        auto* box = dynamic_cast<TDialogBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Transient for the window it asks about, also when none is active.
        EXPECT_EQ(box->parentWidget(), QApplication::activeWindow() ? QApplication::activeWindow() : &main);
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint) << "a stay-on-top window would hide it";
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        box->Buttons().at(1)->click();
    });
    EXPECT_EQ(MessageDlg("Close?", TMsgDlgType::mtConfirmation, mbYesNo), TModalResult::mrNo);
}
