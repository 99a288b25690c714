// The grid settings dialog's window: the "Options" tab with its boxes, the "Colors & Font"
// tab with the colour and font lists (Qt's colour and font dialogs), and "Save & Close",
// "Save As" and "Load". It is modal while its form is shown modally; however it closes, the
// form's close saves the grid. The form must outlive the window.
#pragma once

#include <array>

#include "console/tools/KxrDBGridSettings.h"
#include "ui/KxCustomFormWindow.h"

class QCheckBox;
class QListWidget;
class QTabWidget;

class TFormGridSettingsWindow : public TFormCustomWindow {
public:
    explicit TFormGridSettingsWindow(TFormGridSettings& form, QWidget* parent = nullptr);
    ~TFormGridSettingsWindow() override;

    void Refresh();

    QCheckBox* OptionBox(int box) const { return FBoxes[static_cast<size_t>(box)]; }
    QListWidget* ColorList() const { return FColors; }
    QTabWidget* Pages() const { return FPages; }

private:
    TFormGridSettings& FForm;
    QTabWidget* FPages;
    std::array<QCheckBox*, TFormGridSettings::obCount> FBoxes{};
    QListWidget* FColors;
    QListWidget* FFonts;
};
