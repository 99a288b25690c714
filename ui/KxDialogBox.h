// The modal box behind MessageDlg, MessageDlgWithCaptions and ShowMessage when there is a
// display: the standard box for the type and buttons, without border icons, the buttons
// renamed in their order by the captions given (each 10 pixels wide per character).
#pragma once

#include <QMessageBox>
#include <memory>
#include <vector>

#include "foundation/KxUtilsDialog.h"

// The box, built and not shown; Buttons() holds its buttons in their order.
class TDialogBox : public QMessageBox {
public:
    explicit TDialogBox(const TDialogRequest& request, QWidget* parent = nullptr);

    const std::vector<QAbstractButton*>& Buttons() const { return FButtons; }
    // The button pressed, or the escape answer when the box was closed otherwise.
    TModalResult Result() const;

private:
    std::vector<QAbstractButton*> FButtons;
    std::vector<TMsgDlgBtn> FKinds;
    TModalResult FEscapeResult;
};

// Shows the box as the active window's modal child (the main window's when none is active),
// above every window and with the focus, and returns the answer; a request with an input is
// asked in an input box.
TModalResult RunDialogBox(const TDialogRequest& request);
// Makes every question of the logic use the box.
void InstallDialogBox();
