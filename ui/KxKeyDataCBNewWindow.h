// The window of the tick store of the day: its switches, the scrip to echo, "Reindex", the
// row count, the log and the refresh memo. The form must outlive the window.
#pragma once

#include <QWidget>
#include <vector>

#include "store/KxKeyDataCBNew.h"

class QLabel;
class QLineEdit;
class TBoolCheckBox;

class TFormKeyDataCBNewWindow : public QWidget {
public:
    explicit TFormKeyDataCBNewWindow(TFormKeyDataCBNew& form, QWidget* parent = nullptr);
    ~TFormKeyDataCBNewWindow() override;

    void Refresh();

private:
    TFormKeyDataCBNew& FForm;
    std::vector<TBoolCheckBox*> FBoxes;
    TBoolCheckBox* FSendForex;
    TBoolCheckBox* FSendESignal;
    QLineEdit* FEditScripNo;
    QLabel* FPanelRecords;
};
