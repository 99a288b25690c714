// TFormRenameFile ("Rename File"): the old name of a file (read only) and a new name for it in
// the same folder. A new name is a plain file name: not empty, without a folder separator,
// without "..", and not the name of a file that exists. Shown modally, it closes with OK once
// the file is renamed.
#pragma once

#include <string>

#include "foundation/KxCustomForm.h"

class TFormRenameFile : public TFormCustom {
public:
    static constexpr const char* kCaption = "Rename File";

    TFormRenameFile();

    // Starts on a file (as the system writes paths): "Old Name" shows it, "New Name" its name.
    void Start(const std::string& filePath);
    // "Rename": the file renamed closes the dialog with OK (true); otherwise the reason is
    // shown and the dialog stays open.
    bool ButtonRenameClick();
    void ButtonCancelClick() { EndModal(TModalResult::mrCancel); }
    // Why the name cannot be used; empty when it can.
    static std::string CheckNewName(const std::string& name);

    std::string EditOldName;
    std::string EditNewName;
};
