// TFormVerticalDisplay ("View Record"): the fields of a grid's current record, one per row.
// "Show All Fields" clear lists the table's visible fields, ticked every field.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/KxCustomForm.h"

class TMemTable;

class TFormVerticalDisplay : public TFormCustom {
public:
    static constexpr const char* kCaption = "View Record";

    TFormVerticalDisplay();

    // The table whose current record is shown; the owner's.
    TMemTable* DataSet = nullptr;
    bool CheckBoxShowAll = false;

    void CheckBoxShowAllClick(bool on);
    // (title, value) of each listed field of the current record; none without one.
    std::vector<std::pair<std::string, std::string>> Rows() const;

    // The window's slot: the list changed.
    std::function<void()> OnChange;
};
