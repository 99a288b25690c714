// The window of the tick file converter: the drive and path of the input folder with "Set",
// the T2 files (several may be selected), the three conversions with the lists of what they
// wrote, the progress bar and the message memo. The form must outlive the window.
#pragma once

#include <QWidget>

#include "store/KxConvertT2toT13.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class TFormConvertT2toT13Window : public QWidget {
public:
    explicit TFormConvertT2toT13Window(TFormConvertT2toT13& form, QWidget* parent = nullptr);
    ~TFormConvertT2toT13Window() override;

    void Refresh();
    QListWidget* InputList() const { return FInput; }

private:
    TFormConvertT2toT13& FForm;
    QComboBox* FDrive;
    QLineEdit* FPath;
    QListWidget* FInput;
    QListWidget* FT13;
    QListWidget* FOI;
    QListWidget* FCsv;
    QProgressBar* FProgress;
    std::vector<QPushButton*> FButtons;
};
