// The window of the self-update ("Get Latest Version"): the running and the published
// version, the list of changes, the "What's New" link, "Check Again", the download button
// and the progress bar. The form must outlive the window.
#pragma once

#include "console/tools/KxAutoUpdator.h"
#include "ui/KxCustomFormWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TFormAutoUpdateWindow : public TFormCustomWindow {
public:
    explicit TFormAutoUpdateWindow(TFormAutoUpdate& form, QWidget* parent = nullptr);
    ~TFormAutoUpdateWindow() override;

    void Refresh();

    QPushButton* ButtonDownload() const { return FDownload; }

private:
    TFormAutoUpdate& FForm;
    QLabel* FYours;
    QLabel* FPublished;
    QPushButton* FWhatsNew;
    QPushButton* FCheck;
    QPushButton* FDownload;
    QProgressBar* FProgress;
};
