// The windows of the forms, made over their logic: the program makes one for each form it
// creates, and the main window one for each form the main form creates.
#pragma once

class QWidget;
class TForm;

// A hidden window over the form, shown when the form is; nullptr for a form that has no
// window of its own. The window goes with its parent (none: the caller deletes it).
QWidget* CreateFormWindow(TForm& form, QWidget* parent = nullptr);
