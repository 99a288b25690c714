// The window of the file picker frame: the "Local Files" and "Published Files" tabs with
// their grids, the buttons and the status bar. Keys typed in the local list pick files by
// number or name; a double-click applies. The frame must outlive the view.
#pragma once

#include <QWidget>

#include "console/tools/KxFrameLoadFileV2.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TFrameViewDSetRosiView;

class TFrameLoadFileV2View : public QWidget {
public:
    explicit TFrameLoadFileV2View(TFrameLoadFileV2& frame, QWidget* parent = nullptr);
    ~TFrameLoadFileV2View() override;

    void Refresh();
    TFrameViewDSetRosiView* LocalGrid() const { return FLocal; }
    QTabWidget* Pages() const { return FPages; }
    QPushButton* Button(const char* name) const;

    // A change of tab, for the host.
    std::function<void(TFrameLoadFileV2::TTab)> OnPageChange;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrameLoadFileV2& FFrame;
    QTabWidget* FPages;
    TFrameViewDSetRosiView* FLocal;
    TFrameViewDSetRosiView* FServer;
    QCheckBox* FAppend;
    QLabel* FStatus;
};
