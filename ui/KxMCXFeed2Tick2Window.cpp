#include "ui/KxMCXFeed2Tick2Window.h"

#include <QVBoxLayout>

#include "ui/KxFormControls.h"

TFormMCXFeed2Tick2Window::TFormMCXFeed2Tick2Window(TFormMCXFeed2Tick2& form, QWidget* parent)
    : TFormCustomWindow(form, parent)
{
    bool& box = form.CheckBoxProcessToday;
    FProcessToday = new TBoolCheckBox("Process Only Today's data?", "CheckBoxProcessToday", box, this);
    FProcessToday->OnClick = [&form] { form.CheckBoxProcessTodayClick(form.CheckBoxProcessToday); };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FProcessToday);
    layout->addStretch(1);
    if (form.Bounds.Width <= 0)
        resize(300, 120);
}
