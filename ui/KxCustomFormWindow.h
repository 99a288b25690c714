// The window of a TFormCustom: a top-level window that stays on top, closes on Esc (before
// its controls see the key), moves back inside its monitor when activated, and is modal
// while its form is shown modally.
// The form must outlive the window.
#pragma once

#include <QWidget>

#include "foundation/KxCustomForm.h"

class TFormBinding;

class TFormCustomWindow : public QWidget {
public:
    explicit TFormCustomWindow(TFormCustom& form, QWidget* parent = nullptr);

    TFormCustom& Form() const { return FForm; }

private:
    TFormCustom& FForm;
    TFormBinding* FBinding;
};
