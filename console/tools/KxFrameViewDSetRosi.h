// TFrameViewDSetRosi: the grid frame every list of the operator's tools shows its table in.
// It gives the grid the system's standard look, sorts the table when a column title is
// clicked, lets its owner colour single cells, and holds the grid's popup commands
// (TGridPopupMenu). The window in ui/ (TFrameViewDSetRosiView) draws it.
//
// To show a list: fill a TMemTable (fields with their titles, then rows), make a frame,
// SetDataSet(&table), and put a TFrameViewDSetRosiView over the frame in the window.
#pragma once

#include <functional>
#include <string>

#include "console/tools/KxDBGrid.h"
#include "console/tools/KxGridPopupModule.h"

class TMemTable;

class TFrameViewDSetRosi {
public:
    TFrameViewDSetRosi();
    ~TFrameViewDSetRosi();
    TFrameViewDSetRosi(const TFrameViewDSetRosi&) = delete;
    TFrameViewDSetRosi& operator=(const TFrameViewDSetRosi&) = delete;

    // The popup module, the standard look and options, one fit of the widths.
    void SetUpGrid();
    // Shows the table (nullptr: none) and fits the widths once.
    void SetDataSet(TMemTable* dataSet);
    TMemTable* DataSet() const { return rDBGrid.DataSet; }
    void FitColumns() { rDBGrid.FitColumns(); }

    // A click on a column title sorts the table on its field, unless the click ended a
    // double-click on a column border or the field is shown as check boxes.
    void TitleClick(int32_t field, bool endsBorderDoubleClick);

    // The colours of a cell at a position of the view: the grid's (every other row in the
    // alternate colour when rows are coloured; while filtered, the text in the filter colour)
    // or, selected, the given selection colours; then what the owner's OnCellColor makes of
    // them.
    void CellColors(int32_t field, int32_t position, bool selected, TColor& font, TColor& background) const;

    TrDBGrid rDBGrid;
    TGridPopupMenu PopupModule;

    // The owner's cell colours: field, font colour, background colour.
    std::function<void(const TMemField& field, TColor& font, TColor& background)> OnCellColor;
};
