// Modal questions and messages. Logic asks through these functions; ui/ installs the real
// modal box. Without one (headless, tests) every question takes its default answer (the
// safe one unless the caller names another) and is logged to stderr.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, in the order a dialog shows them.
enum TMsgDlgBtn : uint32_t {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
};
using TMsgDlgButtons = uint32_t;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

enum class TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };

struct TDialogRequest {
    std::string Message;
    std::string Caption; // empty: the application's title
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    TMsgDlgButtons Buttons = mbOK;
    // Captions for the shown buttons in their order; fewer captions rename fewer buttons.
    std::vector<std::string> Captions;
    // The answer without a box; mrNone: SafeAnswer(Buttons).
    TModalResult Default = TModalResult::mrNone;
    // An input box: the text shown for editing, written back when the answer is OK.
    std::string* Input = nullptr;
};

using TDialogHandler = std::function<TModalResult(const TDialogRequest&)>;

// Installs the box that asks the operator; empty: default answers (the start state).
void SetDialogHandler(TDialogHandler handler);

// The boxes asking the operator, nested ones counted: the box calls QuestionShown before it
// waits and QuestionEnded after. A stay-on-top window of another process must not cover it.
void QuestionShown();
void QuestionEnded();
bool QuestionUp();
// Told when the first box shows (true) and after the last ends (false); empty: no one.
void SetQuestionWatch(std::function<void(bool up)> watch);

// The buttons of a set, in the order a dialog shows them.
std::vector<TMsgDlgBtn> DialogButtons(TMsgDlgButtons buttons);
TModalResult ButtonResult(TMsgDlgBtn button);
// The answer that changes nothing: Cancel, else No, else OK, else the first button.
TModalResult SafeAnswer(TMsgDlgButtons buttons);
// "Yes", "No", "OK", ... for logs.
const char* ModalResultName(TModalResult result);

TModalResult ShowDialog(const TDialogRequest& request);

TModalResult MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        TModalResult defaultAnswer = TModalResult::mrNone);
TModalResult MessageDlgWithCaptions(const std::string& message, TMsgDlgType type,
                                    TMsgDlgButtons buttons, const std::vector<std::string>& captions,
                                    TModalResult defaultAnswer = TModalResult::mrNone);
// A message with one OK button.
void ShowMessage(const std::string& message, const std::string& caption = {});
// An input box titled caption asking prompt: the text typed when answered OK, otherwise
// (cancelled, or no one to ask) the default text.
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText);
