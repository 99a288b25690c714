// The window of the older MCX path's form: its one box, "Process Only Today's data?". The
// form must outlive the window.
#pragma once

#include "feeds/producers/KxMCXFeed2Tick2.h"
#include "ui/KxCustomFormWindow.h"

class TBoolCheckBox;

class TFormMCXFeed2Tick2Window : public TFormCustomWindow {
public:
    explicit TFormMCXFeed2Tick2Window(TFormMCXFeed2Tick2& form, QWidget* parent = nullptr);

    TBoolCheckBox* CheckBoxProcessToday() const { return FProcessToday; }

private:
    TBoolCheckBox* FProcessToday;
};
