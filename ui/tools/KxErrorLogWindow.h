// The error log's window: the grid of entries, "Popup on Errors?" and the buttons below.
// At least 600 by 200 pixels; it opens centred on its parent's window. The first show reads
// the day's file. The form must outlive the window.
#pragma once

#include "console/tools/KxShowErrorLog.h"
#include "ui/KxCustomFormWindow.h"

class QCheckBox;
class TFrameViewDSetRosiView;

class TFormErrorLogWindow : public TFormCustomWindow {
public:
    explicit TFormErrorLogWindow(TFormErrorLog& form, QWidget* parent = nullptr);

    TFrameViewDSetRosiView* Grid() const { return FGrid; }

private:
    TFormErrorLog& FForm;
    TFrameViewDSetRosiView* FGrid;
    QCheckBox* FPopup;
};
