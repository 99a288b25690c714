#include "foundation/KxUtilsDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/KxHeadless.h"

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

TEST(Headless, DecidedByTheEnvironment)
{
    struct Case { const char* display; const char* wayland; const char* platform; const char* headless; bool result; };
    const Case cases[] = {
        {":0", nullptr, nullptr, nullptr, false},
        {nullptr, "wayland-0", nullptr, nullptr, false},
        {nullptr, nullptr, nullptr, nullptr, true},
        {"", nullptr, nullptr, nullptr, true},
        {":0", nullptr, "offscreen", nullptr, true},
        {":0", nullptr, "xcb", nullptr, false},
        {":0", nullptr, nullptr, "1", true},
        {":0", nullptr, nullptr, "0", false},
        {nullptr, nullptr, "offscreen", "0", false},
    };
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZIDEZOZIZU_HEADLESS"};
    std::string saved[4];
    bool had[4];
    for (int i = 0; i < 4; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    for (const Case& c : cases) {
        const char* values[] = {c.display, c.wayland, c.platform, c.headless};
        for (int i = 0; i < 4; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(RunsHeadless(), c.result) << (c.display ? c.display : "-") << " " << (c.platform ? c.platform : "-");
    }
    for (int i = 0; i < 4; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}
