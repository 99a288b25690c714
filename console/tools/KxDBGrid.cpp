#include "console/tools/KxDBGrid.h"

#include "console/tools/KxMemTable.h"
#include "foundation/KxUtilsString.h"

std::vector<TGridColumn> TrDBGrid::Columns() const
{
    std::vector<TGridColumn> columns;
    if (!DataSet)
        return columns;
    for (int32_t i = 0; i < DataSet->FieldCount(); ++i)
        if (DataSet->Field(i).Visible)
            columns.push_back({i, ColumnWidth(i)});
    return columns;
}

int32_t TrDBGrid::DefaultWidth(const TMemField& field) { return field.DisplayWidth * 7 + 8; }

int32_t TrDBGrid::ColumnWidth(int32_t field) const
{
    const TMemField& f = DataSet->Field(field);
    const auto at = FWidths.find(UpperCase(f.FieldName));
    return at != FWidths.end() ? at->second : DefaultWidth(f);
}

void TrDBGrid::SetColumnWidth(int32_t field, int32_t width)
{
    FWidths[UpperCase(DataSet->Field(field).FieldName)] = width;
}

std::string TrDBGrid::CheckBoxFieldsText() const
{
    std::string text;
    if (!DataSet || !HasOptionEx(dgeCheckBoxBooleans))
        return text;
    for (const TMemField& f : DataSet->Fields())
        if (f.DataType == TFieldType::Boolean)
            text += (text.empty() ? "" : ";") + f.FieldName;
    return text;
}

void TrDBGrid::RestoreDefaultWidths()
{
    FWidths.clear();
    Changed(TGridChange::DefaultWidths);
}

void TrDBGrid::SetWidthMode(TColumnWidthMode mode)
{
    WidthMode = mode;
    Changed(TGridChange::Widths);
}
