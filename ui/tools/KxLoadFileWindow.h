// The window of the load-file dialog: the search box above the file picker frame. It runs
// modally while the form is shown by ShowModal. The form must outlive the window.
#pragma once

#include <QDialog>

#include "console/tools/KxLoadFile.h"

class QLineEdit;
class TFormBinding;
class TFrameLoadFileV2View;

class TFormLoadFileWindow : public QDialog {
public:
    explicit TFormLoadFileWindow(TFormLoadFile& form, QWidget* parent = nullptr);
    ~TFormLoadFileWindow() override;

    TFrameLoadFileV2View* Frame() const { return FFrame; }
    QLineEdit* Search() const { return FSearch; }

protected:
    void reject() override;

private:
    TFormLoadFile& FForm;
    QLineEdit* FSearch;
    TFrameLoadFileV2View* FFrame;
};
