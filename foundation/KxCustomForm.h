// TFormCustom: the base of the tool windows. It stays on top unless it clears StayOnTop, Esc
// closes it, each activation brings it back inside its monitor, and destruction saves its
// window state.
// It can be shown as a modal dialog: the loop goes on, the window keeps the others from
// input, and the caller hears the result when it closes.
#pragma once

#include <functional>

#include "foundation/KxForm.h"
#include "foundation/KxUtilsDialog.h"

class TFormCustom : public TForm {
public:
    static constexpr char kEscape = 27;

    explicit TFormCustom(std::string name, TOwner owner = TOwner::Application)
        : TForm(std::move(name), owner)
    {
    }
    // Saves the window state (FormDestroy).
    ~TFormCustom() override;

    // The monitor's bounds (or the desktop's): a left edge left of them moves to their
    // left edge; otherwise a top edge above them moves to their top edge.
    void FormActivate(const TWindowBounds& monitor);
    // Esc closes the form; returns whether the key was used.
    bool FormKeyPress(char key);
    void FormDestroy() { SaveWindowState(); }
    // Ends a modal showing with its result (mrCancel when closed any other way).
    void FormClose() override;

    // Shows the form modally; done gets the result once it closes.
    void ShowModal(std::function<void(TModalResult)> done);
    // Closes the form with this result.
    void EndModal(TModalResult result);
    bool IsModal() const { return FModal; }

    // Set for the tool windows that stand above the others; a form among them clears it.
    bool StayOnTop = true;
    TModalResult ModalResult = TModalResult::mrNone;

private:
    bool FModal = false;
    std::function<void(TModalResult)> FModalDone;
};
