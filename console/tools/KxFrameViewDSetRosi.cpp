#include "console/tools/KxFrameViewDSetRosi.h"

#include "console/tools/KxMemTable.h"
#include "console/tools/KxSQLMemTableSort.h"
#include "console/tools/KxUserFolder.h"
#include "foundation/KxUtilsString.h"

TFrameViewDSetRosi::TFrameViewDSetRosi() { SetUpGrid(); }

TFrameViewDSetRosi::~TFrameViewDSetRosi() { rDBGrid.OnChange = nullptr; }

void TFrameViewDSetRosi::SetUpGrid()
{
    PopupModule.SetGrid(&rDBGrid);
    PopupModule.SetFolder(GetPersonalFolder(""));
    TrDBGrid& g = rDBGrid;
    g.Color = clWhite;
    g.FixedColor = clInfoBk;
    g.TitleFont = TFontData{1, clBlack, 0, 8, 0, "Verdana"};
    g.Font = TFontData{1, clBlack, 0, 8, 0, "Verdana"};
    g.ActiveRowColor = clNone;
    g.AlternatingRowColor = clWhite;
    g.GradientColorFrom = clInfoBk;
    g.GradientColorTo = clInfoBk;
    g.Options = dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines;
    g.OptionsEx = dgeTitleExtraButtons | dgeCheckBoxBooleans | dgeColoredRows | dgeOneClickCheckBox | dgeStandardTab |
                  dgeCellDrag;
    g.LookChanged();
    FitColumns();
}

void TFrameViewDSetRosi::SetDataSet(TMemTable* dataSet)
{
    rDBGrid.DataSet = dataSet;
    rDBGrid.SetWidthMode(rDBGrid.WidthMode);
    if (dataSet)
        FitColumns();
}

void TFrameViewDSetRosi::TitleClick(int32_t field, bool endsBorderDoubleClick)
{
    TMemTable* table = rDBGrid.DataSet;
    if (endsBorderDoubleClick || !table || field < 0 || field >= table->FieldCount())
        return;
    const std::string& name = table->Field(field).FieldName;
    std::vector<std::string> checkBoxFields;
    SplitToList(';', rDBGrid.CheckBoxFieldsText(), checkBoxFields);
    for (const std::string& f : checkBoxFields)
        if (SameText(f, name))
            return;
    SortDataSetOnField(*table, name, false);
}

void TFrameViewDSetRosi::CellColors(int32_t field, int32_t position, bool selected, TColor& font,
                                    TColor& background) const
{
    if (!selected) {
        font = rDBGrid.DataSet && rDBGrid.DataSet->Filtered() ? rDBGrid.FilterColor : rDBGrid.Font.Color;
        background = rDBGrid.HasOptionEx(dgeColoredRows) && position % 2 == 1 ? rDBGrid.AlternatingRowColor
                                                                               : rDBGrid.Color;
    } else if (OnCellColor) {
        font = rDBGrid.Font.Color;
        background = rDBGrid.Color;
    }
    if (OnCellColor && rDBGrid.DataSet)
        OnCellColor(rDBGrid.DataSet->Field(field), font, background);
}
