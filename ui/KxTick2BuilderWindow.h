// The window of the Tick2 builder: the day's T2 and OHL files and the log. The form must
// outlive the window.
#pragma once

#include <QWidget>

#include "store/KxTick2Builder.h"

class TFormTick2BuilderWindow : public QWidget {
public:
    explicit TFormTick2BuilderWindow(TFormTick2Builder& form, QWidget* parent = nullptr);
};
