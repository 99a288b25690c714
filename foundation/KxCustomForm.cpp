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

void TFormCustom::ShowModal(std::function<void(TModalResult)> done)
{
    FModalDone = std::move(done);
    ModalResult = TModalResult::mrNone;
    FModal = true;
    Show();
}

void TFormCustom::EndModal(TModalResult result)
{
    ModalResult = result;
    if (!Close())
        ModalResult = TModalResult::mrNone;
}

void TFormCustom::FormClose()
{
    if (!FModal)
        return;
    FModal = false;
    const TModalResult result = ModalResult == TModalResult::mrNone ? TModalResult::mrCancel : ModalResult;
    if (auto done = std::move(FModalDone))
        done(result);
}
