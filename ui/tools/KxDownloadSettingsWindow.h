// The window of the internet settings ("Internet Settings"): "No Internet", the connection
// type, the proxy's server, port (digits only), user name and masked password, "Save" and
// "Cancel". The form must outlive the window.
#pragma once

#include "console/tools/KxDownloadSettings.h"
#include "ui/KxCustomFormWindow.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TFormDownlaodSettignsWindow : public TFormCustomWindow {
public:
    explicit TFormDownlaodSettignsWindow(TFormDownlaodSettigns& form, QWidget* parent = nullptr);
    ~TFormDownlaodSettignsWindow() override;

    void Refresh();

    QCheckBox* NoInternet() const { return FNoInternet; }
    QComboBox* ConnectionType() const { return FType; }
    QLineEdit* Edit(const char* name) const;
    QPushButton* ButtonSave() const { return FSave; }

private:
    TFormDownlaodSettigns& FForm;
    QCheckBox* FNoInternet;
    QComboBox* FType;
    QPushButton* FSave;
};
