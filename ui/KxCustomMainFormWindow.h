// The window of a TFormCustomMain: a main window with the information strip at the top of
// its central area; derived windows put their controls into ClientArea(). It is raised over
// the windows reopened at the start.
// The form must outlive the window.
#pragma once

#include <QMainWindow>

#include "foundation/KxCustomMainForm.h"

class TFrameAppInfoView;

class TFormCustomMainWindow : public QMainWindow {
public:
    explicit TFormCustomMainWindow(TFormCustomMain& form, QWidget* parent = nullptr);
    ~TFormCustomMainWindow() override;

    TFormCustomMain& Form() const { return FForm; }
    TFrameAppInfoView* FrameAppInfo1() const { return FAppInfo; }
    QWidget* ClientArea() const { return FClient; }

private:
    TFormCustomMain& FForm;
    TFrameAppInfoView* FAppInfo;
    QWidget* FClient;
};
