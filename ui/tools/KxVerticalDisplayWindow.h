// The window of the record view: "Show All Fields" and the current record's fields, a row
// each. It follows the table's current record. The form must outlive the window.
#pragma once

#include "console/tools/KxVerticalDisplay.h"
#include "ui/KxCustomFormWindow.h"

class QCheckBox;
class QTableWidget;
class TMemTable;

class TFormVerticalDisplayWindow : public TFormCustomWindow {
public:
    explicit TFormVerticalDisplayWindow(TFormVerticalDisplay& form, QWidget* parent = nullptr);
    ~TFormVerticalDisplayWindow() override;

    void Refresh();
    QTableWidget* Fields() const { return FFields; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFormVerticalDisplay& FForm;
    QCheckBox* FShowAll;
    QTableWidget* FFields;
    TMemTable* FTable = nullptr;
    int FObserver = 0;
};
