#include "console/tools/KxVerticalDisplay.h"

#include "console/tools/KxMemTable.h"

TFormVerticalDisplay::TFormVerticalDisplay() : TFormCustom("FormVerticalDisplay") { Caption = kCaption; }

void TFormVerticalDisplay::CheckBoxShowAllClick(bool on)
{
    CheckBoxShowAll = on;
    if (OnChange)
        OnChange();
}

std::vector<std::pair<std::string, std::string>> TFormVerticalDisplay::Rows() const
{
    std::vector<std::pair<std::string, std::string>> rows;
    const int32_t row = DataSet ? DataSet->CurrentRow() : -1;
    if (row < 0)
        return rows;
    for (int32_t f = 0; f < DataSet->FieldCount(); ++f)
        if (CheckBoxShowAll || DataSet->Field(f).Visible)
            rows.emplace_back(DataSet->Field(f).Title(), DataSet->DisplayText(row, f));
    return rows;
}
