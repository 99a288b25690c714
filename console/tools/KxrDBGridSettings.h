// TFormGridSettings ("Set Grid"): the grid settings dialog. It edits one grid's colours,
// fonts and options, which take effect on the grid at once, and saves them to a grid
// settings file or loads them from one:
// - the current layout, a keyed record file (".GridSetV4") with its values in the section
//   "GrdStgs" (or "Grid" in a file named DEFAULT.GDSTG);
// - the older ".gdstg" file, section "Grid", read only.
// Closing the dialog saves the grid to Folder + GridName + ".GridSetv4". A save that fails is
// reported; the folder is made first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/tools/KxDBGrid.h"
#include "foundation/KxCustomForm.h"

// What a settings file holds and a grid shows.
struct TGridSettingsRecord {
    TColor Color = clBlack;
    TColor UpColor = 0, UpFontColor = 0, DownColor = 0, DownFontColor = 0, SameColor = 0, SameFontColor = 0;
    TColor TitleColor = RGB(227, 227, 227);
    TFontData TitleFont;
    TFontData GridFont;
    TColor FilterColor = clRed;
    TColor AlternatingRowColor = clBlue;
    TColor TitleLineText = 0;
    TColor GradientColorFrom = clBlue;
    TColor GradientColorTo = clWhite;
    TColor GridLineColor = RGB(227, 227, 227);
    uint16_t Options = 0;
    uint32_t OptionsEx = 0;
};

// Reads a current-layout file (a real path) into the record: a value the file lacks takes
// its default, and the options found are added to the record's. False, with the reason,
// when the file is missing or not a keyed record file.
bool ReadGridSettingsFile(const std::string& fileName, TGridSettingsRecord& settings, std::string& error);

// The grid's settings, and the settings put on a grid.
TGridSettingsRecord CollectGridSettings(const TrDBGrid& grid);

class TFormGridSettings : public TFormCustom {
public:
    static constexpr const char* kCaption = "Set Grid";

    // The option boxes of the "Options" tab, in their order.
    enum TOptionBox {
        obShowTitles,
        obRecordIndicator,
        obColumnResize,
        obColumnLines,
        obRowLines,
        obRowSelect,
        obTabs,
        obDrawRowFocus,
        obDrawGradient,
        obDrawColoredRow,
        obMultiSelect,
        obCount
    };
    static const std::array<const char*, obCount>& OptionBoxCaptions();
    // The colour and font lists' items, trailing spaces included.
    static const std::vector<std::string>& ColorItems();
    static const std::vector<std::string>& FontItems();

    TFormGridSettings();

    void SetGridName(std::string name) { GridName = std::move(name); }
    // Kept with a trailing backslash.
    void SetFolder(std::string folder);

    // Shows the "Options" tab with every box set from the grid.
    void ShowOptionBoxes();
    // The operator (or the dialog itself) sets a box: every box applies to the grid at once.
    void SetOptionBox(TOptionBox box, bool on);
    bool OptionBox(TOptionBox box) const { return FBoxes[box]; }

    // A click in the colour list (-1: no item): the colour dialog through OnPickColor.
    void ColorItemClick(int item);
    // A click in the font list (-1: no item): the font dialog through OnPickFont.
    void FontItemClick(int item);

    // Writes the grid's settings to a current-layout file (as the system writes paths or
    // real); false with the reason.
    bool SaveGrid(const TrDBGrid& grid, const std::string& fileName, std::string& error);
    // A missing file applies the defaults; one that is no keyed record file changes nothing.
    void LoadSettingsFile(TrDBGrid& grid, const std::string& fileName);
    // The older layout from that file; its defaults for whatever it lacks (or when missing).
    void LoadLegacySettings(TrDBGrid& grid, const std::string& fileName);
    // Default.gdstg of the folder when there is one, else the built-in look.
    void ApplyDefaults(TrDBGrid& grid);

    // "Save & Close", "Save As", "Load".
    void SpeedButton3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // However the dialog closes, the grid is saved to its settings file.
    void FormClose() override;
    // The file closing saves to.
    std::string SettingsFileName() const { return Folder + GridName + ".GridSetv4"; }

    TrDBGrid* Grid = nullptr;
    std::string GridName;
    std::string Folder;
    // The tab shown: 0 "Options", 1 "Colors & Font".
    int PageIndex = 0;

    std::function<void(const std::string& section, const std::string& type, const std::string& message)> OnWarning;
    // The colour and font dialogs, started on the present value; nothing when cancelled.
    std::function<std::optional<TColor>(TColor)> OnPickColor;
    std::function<std::optional<TFontData>(const TFontData&)> OnPickFont;
    // The window follows the boxes and the tab.
    std::function<void()> OnChange;

private:
    void ApplyOptionBoxes();
    void SaveAndReport(const std::string& fileName);
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    std::array<bool, obCount> FBoxes{};
    // The dialog's own font, which the list's third item edits.
    TFontData FOwnFont;
};
