#include "foundation/KxUtilsDialog.h"

#include <gtest/gtest.h>

TEST(UtilsDialog, SafeAnswerChangesNothing)
{
    struct Case { TMsgDlgButtons buttons; TModalResult answer; };
    const Case cases[] = {
        {mbYesNo, TModalResult::mrNo},
        {mbYesNoCancel, TModalResult::mrCancel},
        {mbOKCancel, TModalResult::mrCancel},
        {mbOK, TModalResult::mrOk},
        {mbAbort | mbRetry | mbIgnore, TModalResult::mrAbort},
        {0, TModalResult::mrNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeAnswer(c.buttons), c.answer) << c.buttons;
}

TEST(UtilsDialog, WithoutABoxTheDefaultAnswerIsTakenAndLogged)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageDlg("Do you want to reset x ?", TMsgDlgType::mtConfirmation, mbYesNo),
              TModalResult::mrNo);
    EXPECT_EQ(MessageDlg("Go on?", TMsgDlgType::mtConfirmation, mbYesNo, TModalResult::mrYes),
              TModalResult::mrYes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Dialog] Do you want to reset x ? -> No\n[Dialog] Go on? -> Yes\n");
}

TEST(UtilsDialog, InstalledBoxGetsTheWholeRequest)
{
    TDialogRequest seen;
    SetDialogHandler([&](const TDialogRequest& r) {
        seen = r;
        return TModalResult::mrYes;
    });
    const TModalResult answer = MessageDlgWithCaptions(
        "Local File with same name already uploaded.", TMsgDlgType::mtConfirmation,
        mbYesNoCancel, {"Append", "Overwrite", "Cancel"});
    SetDialogHandler(nullptr);
    EXPECT_EQ(answer, TModalResult::mrYes);
    EXPECT_EQ(seen.Buttons, mbYesNoCancel);
    EXPECT_EQ(seen.Captions, (std::vector<std::string>{"Append", "Overwrite", "Cancel"}));
    EXPECT_EQ(DialogButtons(seen.Buttons), (std::vector<TMsgDlgBtn>{mbYes, mbNo, mbCancel}));
}
