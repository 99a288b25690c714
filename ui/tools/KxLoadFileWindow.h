// The window of the load-file dialog: the search box above the file picker frame; modal while
// its form is shown modally. It makes the "Rename File" window. The form must outlive the
// window.
#pragma once

#include "console/tools/KxLoadFile.h"
#include "ui/KxCustomFormWindow.h"

class QLineEdit;
class TFrameLoadFileV2View;

class TFormLoadFileWindow : public TFormCustomWindow {
public:
    explicit TFormLoadFileWindow(TFormLoadFile& form, QWidget* parent = nullptr);
    ~TFormLoadFileWindow() override;

    TFrameLoadFileV2View* Frame() const { return FFrame; }
    QLineEdit* Search() const { return FSearch; }
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFormLoadFile& FForm;
    QLineEdit* FSearch;
    TFrameLoadFileV2View* FFrame;
};
