// The window of a TFrameDumpFile: the file name edit, the size panel, "Save?" and "Reset".
// It refreshes while shown and catches up when shown again. The model must outlive the view.
#pragma once

#include <QWidget>

#include "foundation/KxFrameDumpFile.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class TFrameDumpFileView : public QWidget {
public:
    explicit TFrameDumpFileView(TFrameDumpFile& frame, QWidget* parent = nullptr);
    ~TFrameDumpFileView() override;

    QLineEdit* EditFileName() const { return FEdit; }
    QLabel* PanelSize() const { return FSize; }
    QCheckBox* CheckBoxSave() const { return FSave; }
    QToolButton* SpeedButtonReset() const { return FReset; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();

    TFrameDumpFile& FModel;
    QLineEdit* FEdit;
    QLabel* FSize;
    QCheckBox* FSave;
    QToolButton* FReset;
};
