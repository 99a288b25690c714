// The window of the memory sequence store: "Show", "Keep All Trade Records ? ", the count,
// sequence and depth-scrip panels, the scrip to show, the sort, read and skip buttons, the
// log and the refresh memo. The form must outlive the window.
#pragma once

#include <QWidget>

#include "store/KxKeyDataMem.h"

class QLabel;
class QLineEdit;
class TBoolCheckBox;

class TFormKeyDataMemWindow : public QWidget {
public:
    explicit TFormKeyDataMemWindow(TFormKeyDataMem& form, QWidget* parent = nullptr);
    ~TFormKeyDataMemWindow() override;

    void Refresh();

private:
    TFormKeyDataMem& FForm;
    TBoolCheckBox* FShow;
    TBoolCheckBox* FKeepAllTrades;
    QLineEdit* FEditCompNo;
    QLabel* FPanelRecords;
    QLabel* FPanelSeqNo;
    QLabel* FPanelBOCount;
};
