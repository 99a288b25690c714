// The window of the Tick2 builder: the day's T2 and OHL files, the pages "Trades File"
// (reload, open listing, deletions and the trade exports) and "Save" (the OHLC export and
// its Stop), and the log. The form must outlive the window.
#pragma once

#include <QTimer>
#include <QWidget>

#include "store/KxTick2Builder.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class TBoolCheckBox;

class TFormTick2BuilderWindow : public QWidget {
public:
    explicit TFormTick2BuilderWindow(TFormTick2Builder& form, QWidget* parent = nullptr);

    void Refresh();

private:
    QWidget* TradesFilePage();
    QWidget* SavePage();
    QPushButton* Button(QWidget* page, const char* caption, const char* name, void (TFormTick2Builder::*click)());

    TFormTick2Builder& FForm;
    QTimer FTimer;
    TBoolCheckBox* FUpdateOI = nullptr;
    QRadioButton* FRadioExch = nullptr;
    QRadioButton* FRadioScrips = nullptr;
    QLineEdit* FExch = nullptr;
    QPlainTextEdit* FScrips = nullptr;
    QDateEdit* FFromDate = nullptr;
    QTimeEdit* FFromTime = nullptr;
    QDateEdit* FToDate = nullptr;
    QTimeEdit* FToTime = nullptr;
    QProgressBar* FTradesProgress = nullptr;
    QPushButton* FExportOHLC = nullptr;
    QPushButton* FStop = nullptr;
    QProgressBar* FSaveProgress = nullptr;
};
