#include "foundation/KxCustomForm.h"

TFormCustom::~TFormCustom() { FormDestroy(); }

void TFormCustom::FormActivate(const TWindowBounds& monitor)
{
    TWindowBounds b = Bounds;
    if (b.Left < monitor.Left)
        b.Left = monitor.Left;
    else if (b.Top < monitor.Top)
        b.Top = monitor.Top;
    else
        return;
    SetBounds(b);
}

bool TFormCustom::FormKeyPress(char key)
{
    if (key != kEscape)
        return false;
    Close();
    return true;
}
