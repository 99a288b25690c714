// The window of the replay reader: file (with the open button), source, the pace edits and
// switches, Start, Pause and Stop, and the status bar. The form must outlive the window.
#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

#include "connections/KxFileReader.h"

class QLabel;
class QPushButton;
class TBoolCheckBox;
class TIntEdit;
class TStringEdit;

class TFormFileReaderWindow : public QWidget {
public:
    explicit TFormFileReaderWindow(TFormFileReader& form, QWidget* parent = nullptr);

    void Refresh();

    QPushButton* ButtonStart() const { return FStart; }
    QPushButton* ButtonPause() const { return FPause; }
    QPushButton* ButtonStop() const { return FStop; }
    QLabel* Status() const { return FStatus; }

private:
    TFormFileReader& FForm;
    QTimer FTimer;
    TStringEdit* FFile;
    TStringEdit* FSource;
    std::vector<TStringEdit*> FTexts;
    std::vector<TIntEdit*> FNumbers;
    std::vector<TBoolCheckBox*> FBoxes;
    QPushButton* FStart;
    QPushButton* FPause;
    QPushButton* FStop;
    QLabel* FStatus;
    QLabel* FRejectBytes;
    QLabel* FTime;
};
