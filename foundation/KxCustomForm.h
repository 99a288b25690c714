// TFormCustom: the base of the tool windows. It stays on top, Esc closes it, each
// activation brings it back inside its monitor, and destruction saves its window state.
#pragma once

#include "foundation/KxForm.h"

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

    bool StayOnTop = true;
};
