/*
 * Routes every modal question through one replaceable handler kept in a function-local static, and
 * without a handler answers it unattended and writes the question and answer to the log.
 * MessageDlg, MessageDlgWithCaptions, ShowMessage and InputBox only fill a TDialogRequest and pass
 * it to ShowDialog. A separate counter tracks how many boxes are open, so a watcher hears only of
 * the first opening and the last closing.
 */
#include "foundation/KxUtilsDialog.h"

#include "foundation/KxLogLine.h"

namespace {

// Starts empty, so until SetDialogHandler installs one, ShowDialog answers unattended.
TDialogHandler& HandlerSlot()
{
    static TDialogHandler handler;
    return handler;
}

struct TQuestions {
    // Depth counts nested open boxes; Watch is called only when Depth moves between 0 and 1.
    int Depth = 0;
    std::function<void(bool)> Watch;
};

TQuestions& Questions()
{
    static TQuestions questions;
    return questions;
}

// Same order as the enum's bits; DialogButtons lists buttons in this order.
constexpr TMsgDlgBtn kButtonOrder[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore};

TModalResult AnswerUnattended(const TDialogRequest& request)
{
    // Example: a Yes/No question with no named default answers No and logs "[Dialog] caption:
    // message -> No".
    const TModalResult answer =
        request.Default != TModalResult::mrNone ? request.Default : SafeAnswer(request.Buttons);
    std::string line = "[Dialog] ";
    if (!request.Caption.empty())
        line += request.Caption + ": ";
    line += request.Message + " -> " + ModalResultName(answer);
    WriteLogLine(line);
    return answer;
}

} // namespace

void SetDialogHandler(TDialogHandler handler) { HandlerSlot() = std::move(handler); }

void QuestionShown()
{
    // Only the first of nested boxes tells the watcher.
    if (++Questions().Depth == 1 && Questions().Watch)
        Questions().Watch(true);
}

void QuestionEnded()
{
    // An extra QuestionEnded at depth 0 is ignored, so the count never goes negative and the
    // watcher is not told twice.
    if (Questions().Depth > 0 && --Questions().Depth == 0 && Questions().Watch)
        Questions().Watch(false);
}

bool QuestionUp() { return Questions().Depth > 0; }

void SetQuestionWatch(std::function<void(bool up)> watch) { Questions().Watch = std::move(watch); }

std::vector<TMsgDlgBtn> DialogButtons(TMsgDlgButtons buttons)
{
    std::vector<TMsgDlgBtn> out;
    // Bits that are not a known button are left out.
    for (TMsgDlgBtn b : kButtonOrder)
        if (buttons & b)
            out.push_back(b);
    return out;
}

TModalResult ButtonResult(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return TModalResult::mrYes;
    case mbNo: return TModalResult::mrNo;
    case mbOK: return TModalResult::mrOk;
    case mbCancel: return TModalResult::mrCancel;
    case mbAbort: return TModalResult::mrAbort;
    case mbRetry: return TModalResult::mrRetry;
    case mbIgnore: return TModalResult::mrIgnore;
    }
    // A value that is not a single button, such as a combined set, gives mrNone.
    return TModalResult::mrNone;
}

TModalResult SafeAnswer(TMsgDlgButtons buttons)
{
    // Fixed order of preference: mbYesNoCancel gives Cancel and mbYesNo gives No; a set with none
    // of these, such as Abort and Retry, falls to its first shown button, Abort.
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
        if (buttons & b)
            return ButtonResult(b);
    const std::vector<TMsgDlgBtn> shown = DialogButtons(buttons);
    // An empty set gives mrNone.
    return shown.empty() ? TModalResult::mrNone : ButtonResult(shown.front());
}

const char* ModalResultName(TModalResult result)
{
    switch (result) {
    case TModalResult::mrNone: return "None";
    case TModalResult::mrOk: return "OK";
    case TModalResult::mrCancel: return "Cancel";
    case TModalResult::mrAbort: return "Abort";
    case TModalResult::mrRetry: return "Retry";
    case TModalResult::mrIgnore: return "Ignore";
    case TModalResult::mrYes: return "Yes";
    case TModalResult::mrNo: return "No";
    }
    return "None";
}

TModalResult ShowDialog(const TDialogRequest& request)
{
    const TDialogHandler& handler = HandlerSlot();
    // The handler runs synchronously and its answer is returned as it is.
    return handler ? handler(request) : AnswerUnattended(request);
}

TModalResult MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        TModalResult defaultAnswer)
{
    return MessageDlgWithCaptions(message, type, buttons, {}, defaultAnswer);
}

TModalResult MessageDlgWithCaptions(const std::string& message, TMsgDlgType type,
                                    TMsgDlgButtons buttons, const std::vector<std::string>& captions,
                                    TModalResult defaultAnswer)
{
    TDialogRequest request;
    request.Message = message;
    request.Type = type;
    request.Buttons = buttons;
    // Captions apply to the buttons in DialogButtons order.
    request.Captions = captions;
    request.Default = defaultAnswer;
    return ShowDialog(request);
}

void ShowMessage(const std::string& message, const std::string& caption)
{
    TDialogRequest request;
    request.Message = message;
    request.Caption = caption;
    // Buttons stays mbOK, so an unattended message answers OK; the answer is discarded.
    ShowDialog(request);
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText)
{
    std::string text = defaultText;
    TDialogRequest request;
    request.Message = prompt;
    request.Caption = caption;
    request.Type = TMsgDlgType::mtCustom;
    request.Buttons = mbOKCancel;
    // The handler edits text through this pointer; unattended, the safe answer for mbOKCancel is
    // Cancel, so the default text comes back.
    request.Input = &text;
    // Any answer other than OK returns defaultText, even if the handler changed text first.
    return ShowDialog(request) == TModalResult::mrOk ? text : defaultText;
}
