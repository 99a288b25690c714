// The window of the masters download ("Download Masters"): the server list, "Refresh Latest
// Masters", "Download Latest Masters" and "Stop", the grid of listed files through the grid
// frame (Sel shown as Yes/No and switched by a click, Path hidden, "Mark All" / "Unmark All"
// at the top of the grid's popup), the log memo and the status bar. The form must outlive
// the window.
#pragma once

#include "console/tools/KxDownloadMasters.h"
#include "ui/KxCustomFormWindow.h"

class QComboBox;
class QLabel;
class QPushButton;
class TFrameViewDSetRosiView;

class TFormDownloadMastersWindow : public TFormCustomWindow {
public:
    explicit TFormDownloadMastersWindow(TFormDownloadMasters& form, QWidget* parent = nullptr);
    ~TFormDownloadMastersWindow() override;

    void Refresh();

    TFrameViewDSetRosiView* Grid() const { return FGrid; }
    QPushButton* ButtonRefresh() const { return FRefresh; }
    QPushButton* ButtonDownload() const { return FDownload; }
    QPushButton* ButtonStop() const { return FStop; }

private:
    TFormDownloadMasters& FForm;
    QComboBox* FServer;
    QPushButton* FRefresh;
    QPushButton* FDownload;
    QPushButton* FStop;
    TFrameViewDSetRosiView* FGrid;
    QLabel* FPanels[3];
};
