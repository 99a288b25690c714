// The window of a grid frame: the title line, the table view in the grid's look, the popup
// menu of the grid's commands (with the grid pack's field selection, find and filter
// dialogs), and the title popup of column widths and statistics. A click on a title sorts;
// the current row follows the table's current record and the other way round. The frame
// must outlive the view.
//
// Any window shows a list with it: a TFrameViewDSetRosi over a TMemTable, and this view over
// the frame.
#pragma once

#include <QWidget>

#include "console/tools/KxFrameViewDSetRosi.h"

class QLabel;
class QMenu;
class QTableView;
class TMemTableModel;

class TFrameViewDSetRosiView : public QWidget {
public:
    explicit TFrameViewDSetRosiView(TFrameViewDSetRosi& frame, QWidget* parent = nullptr);
    ~TFrameViewDSetRosiView() override;

    QTableView* Grid() const { return FGrid; }
    TMemTableModel* Model() const { return FModel; }
    // pmGridAction and pmColumnWidth.
    QMenu* PopupMenu() const { return FPopup; }
    // The title popup of a column: the width commands and the column's statistics.
    QMenu* TitleMenu(int column);
    QLabel* TitleLine() const { return FTitleLine; }

    // The grid's look, options and widths onto the view.
    void ApplyLook();
    void ApplyWidths();

private:
    void BuildMenus();
    void FieldSelection();
    void FindDialog();
    void FilterDialog();
    int32_t CurrentField() const;
    void FollowCurrent();

    TFrameViewDSetRosi& FFrame;
    QLabel* FTitleLine;
    QTableView* FGrid;
    TMemTableModel* FModel;
    QMenu* FPopup;
    QMenu* FColumnMenu;
    QAction* FRecordCount = nullptr;
    bool FFollowing = false;
};
