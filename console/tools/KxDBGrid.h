// TrDBGrid: the look and layout of a data grid as logic: the table it shows, its colours and
// fonts, its options, the column widths and the title line above the columns. The window in
// ui/ draws the table by it and follows OnChange; exports and the settings files read and
// write it, so they work without a window.
//
// The columns are the table's visible fields in field order. Widths are in pixels; the view
// reports what it shows, and a width never reported is estimated from the field's display
// width.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/tools/KxColors.h"
#include "console/tools/KxMemField.h"
#include "foundation/KxDataFile.h"

class TMemTable;

// The standard options.
enum TGridOption : uint16_t {
    dgEditing = 1 << 0,
    dgAlwaysShowEditor = 1 << 1,
    dgTitles = 1 << 2,
    dgIndicator = 1 << 3,
    dgColumnResize = 1 << 4,
    dgColLines = 1 << 5,
    dgRowLines = 1 << 6,
    dgTabs = 1 << 7,
    dgRowSelect = 1 << 8,
    dgAlwaysShowSelection = 1 << 9,
    dgConfirmDelete = 1 << 10,
    dgCancelOnExit = 1 << 11,
    dgMultiSelect = 1 << 12,
};

// The extended options.
enum TGridOptionEx : uint32_t {
    dgeTitleButtons = 1u << 0,
    dgeTitleExtraButtons = 1u << 1,
    dgeCheckBoxBooleans = 1u << 2, // boolean fields shown as check boxes
    dgeColoredRows = 1u << 3,      // alternate rows in their colour
    dgeOneClickCheckBox = 1u << 4,
    dgeStandardTab = 1u << 5,
    dgeCellDrag = 1u << 6,
    dgeDrawRowFocus = 1u << 7,
    dgeGradientFixed = 1u << 8, // title cells drawn with the gradient
    dgeHideHorzScrollBar = 1u << 9,
    dgeNoDblClick = 1u << 10,
};

// The extended options every grid of the system keeps.
inline constexpr uint32_t kStandardOptionsEx =
    dgeTitleExtraButtons | dgeCheckBoxBooleans | dgeOneClickCheckBox | dgeStandardTab | dgeCellDrag;

enum class TColumnWidthMode {
    None,
    Default,   // widths from the fields' display widths
    Same,      // every column as wide
    Automatic, // the columns share the grid's width
    ByData,    // every column as wide as its data
};

enum class TGridChange {
    Look,          // colours, fonts, options, title line
    Widths,        // a width mode or the widths themselves
    FitColumns,    // size every column to its data once
    DefaultWidths, // the fields' display widths once
};

struct TGridColumn {
    int32_t Field;
    int32_t Width;
};

class TrDBGrid {
public:
    // The table shown; the owner's, which must outlive the grid or be unset first.
    TMemTable* DataSet = nullptr;

    TColor Color = clWindow;
    TColor FixedColor = clBtnFace;
    TColor AlternatingRowColor = clWindow;
    TColor FilterColor = clNavy;
    TColor TitleLineTextColor = clBlack;
    TColor GradientColorFrom = clBtnFace;
    TColor GradientColorTo = clBtnFace;
    TColor GridLineColor = RGB(227, 227, 227);
    TColor ActiveRowColor = clNone;
    TColor UpColor = clBlue, UpFontColor = clWhite;
    TColor DownColor = clRed, DownFontColor = clWhite;
    TColor SameColor = clBlack, SameFontColor = clWhite;
    TFontData Font{1, clBlack, 0, 8, 0, "Verdana"};
    TFontData TitleFont{1, clBlack, 0, 8, 0, "Verdana"};
    uint16_t Options = dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs;
    uint32_t OptionsEx = 0;
    TColumnWidthMode WidthMode = TColumnWidthMode::None;
    // Lines above the column titles (0 or 1) and their text.
    int32_t TitleLines = 0;
    std::string TitleLineText;

    bool HasOption(TGridOption o) const { return (Options & o) != 0; }
    bool HasOptionEx(TGridOptionEx o) const { return (OptionsEx & o) != 0; }

    // The visible fields in field order, with their widths; none without a table.
    std::vector<TGridColumn> Columns() const;
    int32_t ColumnWidth(int32_t field) const;
    // The view's report of what a column shows.
    void SetColumnWidth(int32_t field, int32_t width);
    // The width a field's display width gives.
    static int32_t DefaultWidth(const TMemField& field);

    // The names of the boolean fields shown as check boxes, separated by ';'.
    std::string CheckBoxFieldsText() const;

    void FitColumns() { Changed(TGridChange::FitColumns); }
    void RestoreDefaultWidths();
    void SetWidthMode(TColumnWidthMode mode);
    // Tell the view that the look changed.
    void LookChanged() { Changed(TGridChange::Look); }

    std::function<void(TGridChange)> OnChange;

private:
    void Changed(TGridChange change)
    {
        if (OnChange)
            OnChange(change);
    }

    // Reported widths by field name (ASCII case ignored as upper case).
    std::map<std::string, int32_t> FWidths;
};
