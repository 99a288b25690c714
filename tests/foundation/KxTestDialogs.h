// Questions and messages answered by the test instead of a box: every text asked is kept,
// and the answer may change between questions; input boxes take the next of Inputs (OK)
// or, when none is left, are cancelled. Restores the unattended answers on exit.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "foundation/KxUtilsDialog.h"

struct TScriptedDialogs {
    std::vector<std::string> Texts;
    TModalResult Answer;
    std::deque<std::string> Inputs;

    explicit TScriptedDialogs(TModalResult answer = TModalResult::mrOk) : Answer(answer)
    {
        SetDialogHandler([this](const TDialogRequest& r) {
            Texts.push_back(r.Message);
            if (!r.Input)
                return Answer;
            if (Inputs.empty())
                return TModalResult::mrCancel;
            *r.Input = Inputs.front();
            Inputs.pop_front();
            return TModalResult::mrOk;
        });
    }
    ~TScriptedDialogs() { SetDialogHandler(nullptr); }
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;
};
