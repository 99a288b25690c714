// Questions and messages answered by the test instead of a box: every text asked is kept,
// and the answer may change between questions. Restores the unattended answers on exit.
#pragma once

#include <string>
#include <vector>

#include "foundation/KxUtilsDialog.h"

struct TScriptedDialogs {
    std::vector<std::string> Texts;
    TModalResult Answer;

    explicit TScriptedDialogs(TModalResult answer = TModalResult::mrOk) : Answer(answer)
    {
        SetDialogHandler([this](const TDialogRequest& r) {
            Texts.push_back(r.Message);
            return Answer;
        });
    }
    ~TScriptedDialogs() { SetDialogHandler(nullptr); }
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;
};
