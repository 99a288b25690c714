#include "console/tools/KxrDBGridSettings.h"


#include <iterator>
#include <memory>

#include "console/tools/KxFileDialog.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr const char* kSection = "GrdStgs";

struct TOptionValue {
    const char* Name;
    bool Extended;
    uint32_t Bit;
    bool Default;
};

// The option values of the current layout, in the order they are written.
constexpr TOptionValue kOptionValues[] = {
    {"Titles", false, dgTitles, true},         {"Indicator", false, dgIndicator, true},
    {"ColumnResize", false, dgColumnResize, true}, {"ColLines", false, dgColLines, false},
    {"RowLines", false, dgRowLines, false},    {"Tabs", false, dgTabs, false},
    {"RowSelect", false, dgRowSelect, false},  {"MultiSelect", false, dgMultiSelect, false},
    {"DrawRowFocus", true, dgeDrawRowFocus, false}, {"DrawGradientFixed", true, dgeGradientFixed, false},
    {"DrawColoredRow", true, dgeColoredRows, false},
};

// The option each box stands for.
constexpr TOptionValue kBoxOptions[TFormGridSettings::obCount] = {
    {"Show Titles", false, dgTitles, true},
    {"Record Indicator", false, dgIndicator, false},
    {"Column Resize", false, dgColumnResize, true},
    {"Column Lines", false, dgColLines, false},
    {"Row Lines", false, dgRowLines, false},
    {"Row Select", false, dgRowSelect, false},
    {"Tabs", false, dgTabs, true},
    {"Draw Row Focus", true, dgeDrawRowFocus, false},
    {"Draw Gradient For Title", true, dgeGradientFixed, false},
    {"Draw Colored Row", true, dgeColoredRows, false},
    {"Multi Select", false, dgMultiSelect, false},
};

// The six change colours in the order the files name them.
struct TChangeColor {
    const char* Name;
    TColor TrDBGrid::*Member;
};
constexpr TChangeColor kChangeColors[] = {
    {"UpColor", &TrDBGrid::UpColor},     {"UpFontColor", &TrDBGrid::UpFontColor},
    {"DownColor", &TrDBGrid::DownColor}, {"DownFontColor", &TrDBGrid::DownFontColor},
    {"SameColor", &TrDBGrid::SameColor}, {"SameFontColor", &TrDBGrid::SameFontColor},
};
constexpr TColor TGridSettingsRecord::*kRecordChangeColors[] = {
    &TGridSettingsRecord::UpColor,   &TGridSettingsRecord::UpFontColor, &TGridSettingsRecord::DownColor,
    &TGridSettingsRecord::DownFontColor, &TGridSettingsRecord::SameColor, &TGridSettingsRecord::SameFontColor,
};

} // namespace

bool ReadGridSettingsFile(const std::string& fileName, TGridSettingsRecord& s, std::string& error)
{
    if (!FileExists(fileName)) {
        error = fileName + ": missing";
        return false;
    }
    try {
        TDataFile f(fileName);
        f.Sequential = false;
        const std::string section = SameText(ExtractFileName(fileName), "DEFAULT.GDSTG") ? "Grid" : kSection;
        s.Color = f.ReadInteger(section, "BColor", clBlack);
        s.TitleColor = f.ReadInteger(section, "TitleColor", RGB(227, 227, 227));
        // A stored font replaces the default one whole: black text for titles, white for cells.
        s.TitleFont = TFontData{};
        f.ReadFont(section, "TitleFont", s.TitleFont);
        s.TitleLineText = f.ReadInteger(section, "TitleLineText", 0);
        s.FilterColor = f.ReadInteger(section, "FilterColor", clRed);
        s.AlternatingRowColor = f.ReadInteger(section, "AlternatingRowColor", clBlue);
        s.GridLineColor = f.ReadInteger(section, "GridLineColor", RGB(227, 227, 227));
        s.GridFont = TFontData{};
        s.GridFont.Color = clWhite;
        f.ReadFont(section, "GridFont", s.GridFont);
        s.GradientColorFrom = f.ReadInteger(section, "GradientColorFrom", clBlue);
        s.GradientColorTo = f.ReadInteger(section, "GradientColorTo", clWhite);
        for (const TOptionValue& o : kOptionValues) {
            // The value written as "MultiSelect" is looked up as "Multiselect"; names ignore case.
            const char* name = std::string_view(o.Name) == "MultiSelect" ? "Multiselect" : o.Name;
            if (!f.ReadBool(section, name, o.Default))
                continue;
            if (o.Extended)
                s.OptionsEx |= o.Bit;
            else
                s.Options = static_cast<uint16_t>(s.Options | o.Bit);
        }
        for (size_t i = 0; i < std::size(kChangeColors); ++i)
            s.*kRecordChangeColors[i] = f.ReadInteger(section, kChangeColors[i].Name, 0);
    } catch (const EDataFileError& e) {
        error = e.what();
        return false;
    }
    return true;
}

TGridSettingsRecord CollectGridSettings(const TrDBGrid& grid)
{
    TGridSettingsRecord s;
    s.Color = grid.Color;
    for (size_t i = 0; i < std::size(kChangeColors); ++i)
        s.*kRecordChangeColors[i] = grid.*kChangeColors[i].Member;
    s.TitleColor = grid.FixedColor;
    s.TitleFont = grid.TitleFont;
    s.GridFont = grid.Font;
    s.FilterColor = grid.FilterColor;
    s.AlternatingRowColor = grid.AlternatingRowColor;
    s.TitleLineText = grid.TitleLineTextColor;
    s.GradientColorFrom = grid.GradientColorFrom;
    s.GradientColorTo = grid.GradientColorTo;
    s.GridLineColor = grid.GridLineColor;
    s.Options = grid.Options;
    s.OptionsEx = grid.OptionsEx;
    return s;
}

const std::array<const char*, TFormGridSettings::obCount>& TFormGridSettings::OptionBoxCaptions()
{
    static const std::array<const char*, obCount> captions = [] {
        std::array<const char*, obCount> c{};
        for (int i = 0; i < obCount; ++i)
            c[static_cast<size_t>(i)] = kBoxOptions[i].Name;
        return c;
    }();
    return captions;
}

const std::vector<std::string>& TFormGridSettings::ColorItems()
{
    static const std::vector<std::string> items = {
        "Color",           "Title ",       "Title Font  ", "Title Gradiant From", "Title Gradiant To",
        "Title Line Text Color ", "Filtered Font Color", "Font", "Alternating Row", "UpColor",
        "UpFontColor",     "DownColor",    "DownFontColor", "SameColor",          "SameFontColor"};
    return items;
}

const std::vector<std::string>& TFormGridSettings::FontItems()
{
    static const std::vector<std::string> items = {"Font", "Title Font", ""};
    return items;
}

TFormGridSettings::TFormGridSettings() : TFormCustom("FormGridSettings")
{
    Caption = kCaption;
    for (int i = 0; i < obCount; ++i)
        FBoxes[static_cast<size_t>(i)] = kBoxOptions[i].Default;
    SetFolder(GetExePath());
}

void TFormGridSettings::SetFolder(std::string folder)
{
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder += '\\';
    Folder = std::move(folder);
}

void TFormGridSettings::ShowOptionBoxes()
{
    PageIndex = 0;
    if (Grid) {
        const uint16_t options = Grid->Options;
        const uint32_t optionsEx = Grid->OptionsEx;
        for (int i = 0; i < obCount; ++i) {
            const TOptionValue& o = kBoxOptions[i];
            SetOptionBox(static_cast<TOptionBox>(i), o.Extended ? (optionsEx & o.Bit) != 0 : (options & o.Bit) != 0);
        }
    }
    Changed();
}

void TFormGridSettings::SetOptionBox(TOptionBox box, bool on)
{
    FBoxes[box] = on;
    ApplyOptionBoxes();
    Changed();
}

void TFormGridSettings::ApplyOptionBoxes()
{
    if (!Grid)
        return;
    uint16_t options = 0;
    uint32_t optionsEx = kStandardOptionsEx;
    for (int i = 0; i < obCount; ++i) {
        if (!FBoxes[static_cast<size_t>(i)])
            continue;
        const TOptionValue& o = kBoxOptions[i];
        if (o.Extended)
            optionsEx |= o.Bit;
        else
            options = static_cast<uint16_t>(options | o.Bit);
    }
    Grid->Options = options;
    Grid->OptionsEx = optionsEx & ~dgeHideHorzScrollBar;
    Grid->LookChanged();
}

void TFormGridSettings::ColorItemClick(int item)
{
    if (item < 0 || item >= static_cast<int>(ColorItems().size())) {
        if (OnWarning)
            OnWarning("Grid Color Setting", "Warning", "No Item Selected");
        return;
    }
    if (!Grid)
        return;
    TrDBGrid& g = *Grid;
    TColor* target = nullptr;
    switch (item) {
    case 0: target = &g.Color; break;
    case 1: target = &g.FixedColor; break;
    case 2: target = &g.TitleFont.Color; break;
    case 3:
    case 4:
        // Choosing a gradient colour switches the gradient on, whatever the dialog's answer.
        SetOptionBox(obDrawGradient, true);
        target = item == 3 ? &g.GradientColorFrom : &g.GradientColorTo;
        break;
    case 5: target = &g.TitleLineTextColor; break;
    case 6: target = &g.FilterColor; break;
    case 7: target = &g.Font.Color; break;
    case 8: target = &g.AlternatingRowColor; break;
    default: target = &(g.*kChangeColors[item - 9].Member); break;
    }
    const std::optional<TColor> chosen = OnPickColor ? OnPickColor(*target) : std::nullopt;
    if (!chosen)
        return;
    *target = *chosen;
    if (item == 7)
        g.FilterColor = *chosen;
    g.LookChanged();
}

void TFormGridSettings::FontItemClick(int item)
{
    if (item < 0 || item >= static_cast<int>(FontItems().size())) {
        if (OnWarning)
            OnWarning("Grid Font Color Setting", "Warning", "No Item Selected");
        return;
    }
    TFontData* target = item == 2 ? &FOwnFont : !Grid ? nullptr : item == 0 ? &Grid->Font : &Grid->TitleFont;
    if (!target)
        return;
    const std::optional<TFontData> chosen = OnPickFont ? OnPickFont(*target) : std::nullopt;
    // The list's empty third item opens the dialog on the dialog's own font and applies nothing.
    if (!chosen || item == 2)
        return;
    *target = *chosen;
    Grid->LookChanged();
}

bool TFormGridSettings::SaveGrid(const TrDBGrid& grid, const std::string& fileName, std::string& error)
{
    const TGridSettingsRecord s = CollectGridSettings(grid);
    const std::string file = VolumePath(fileName);
    try {
        CheckOrMakeFullPath(file);
        TDataFile f(file);
        f.Sequential = false;
        f.WriteInteger(kSection, "BColor", s.Color);
        f.WriteInteger(kSection, "TitleColor", s.TitleColor);
        f.WriteFont(kSection, "TitleFont", s.TitleFont);
        f.WriteInteger(kSection, "TitleLineText", s.TitleLineText);
        f.WriteInteger(kSection, "FilterColor", s.FilterColor);
        f.WriteInteger(kSection, "AlternatingRowColor", s.AlternatingRowColor);
        f.WriteInteger(kSection, "GridLineColor", s.GridLineColor);
        f.WriteFont(kSection, "GridFont", s.GridFont);
        f.WriteInteger(kSection, "GradientColorFrom", s.GradientColorFrom);
        f.WriteInteger(kSection, "GradientColorTo", s.GradientColorTo);
        for (const TOptionValue& o : kOptionValues)
            f.WriteBool(kSection, o.Name, ((o.Extended ? s.OptionsEx : s.Options) & o.Bit) != 0);
        for (size_t i = 0; i < std::size(kChangeColors); ++i)
            f.WriteInteger(kSection, kChangeColors[i].Name, s.*kRecordChangeColors[i]);
    } catch (const EDataFileError& e) {
        error = e.what();
        return false;
    }
    return true;
}

void TFormGridSettings::LoadSettingsFile(TrDBGrid& grid, const std::string& fileName)
{
    const std::string file = VolumePath(fileName);
    if (!FileExists(file)) {
        ApplyDefaults(grid);
        return;
    }
    TGridSettingsRecord s;
    std::string error;
    if (!ReadGridSettingsFile(file, s, error))
        return;
    grid.Color = s.Color;
    grid.FixedColor = s.TitleColor;
    grid.TitleFont = s.TitleFont;
    grid.Font = s.GridFont;
    grid.TitleLineTextColor = s.TitleLineText;
    grid.FilterColor = s.FilterColor;
    grid.AlternatingRowColor = s.AlternatingRowColor;
    grid.GridLineColor = s.GridLineColor;
    grid.GradientColorFrom = s.GradientColorFrom;
    grid.GradientColorTo = s.GradientColorTo;
    for (size_t i = 0; i < std::size(kChangeColors); ++i)
        grid.*kChangeColors[i].Member = s.*kRecordChangeColors[i];
    grid.Options = s.Options;
    grid.OptionsEx = (s.OptionsEx | kStandardOptionsEx) & ~(dgeHideHorzScrollBar | dgeNoDblClick);
    grid.LookChanged();
}

void TFormGridSettings::LoadLegacySettings(TrDBGrid& grid, const std::string& fileName)
{
    const std::string file = VolumePath(fileName);
    const std::string section = "Grid";
    // A missing file gives every value its default.
    std::unique_ptr<TDataFile> f;
    try {
        if (FileExists(file))
            f = std::make_unique<TDataFile>(file);
    } catch (const EDataFileError&) {
    }
    auto integer = [&](const char* name, TColor def) {
        try {
            return f ? f->ReadInteger(section, name, def) : def;
        } catch (const EDataFileError&) {
            return def;
        }
    };
    auto flag = [&](const char* name, bool def) {
        try {
            return f ? f->ReadBool(section, name, def) : def;
        } catch (const EDataFileError&) {
            return def;
        }
    };
    auto font = [&](const char* name, TFontData& into) {
        try {
            if (f)
                f->ReadFont(section, name, into);
        } catch (const EDataFileError&) {
        }
    };
    grid.Color = integer("BackgroundColor", 0);
    for (const TChangeColor& c : kChangeColors)
        grid.*c.Member = integer(c.Name, 0);
    grid.FixedColor = integer("TitleColor", RGB(227, 227, 227));
    font("MainFont", grid.Font);
    font("TitleFont", grid.TitleFont);
    grid.FilterColor = grid.Font.Color;
    grid.AlternatingRowColor = integer("AlternatingColor", clWhite);
    grid.GradientColorFrom = integer("GradientFromColor", RGB(227, 227, 227));
    grid.GradientColorTo = integer("GradientToColor", RGB(227, 227, 227));
    grid.Options = dgTitles | dgColumnResize | dgTabs;
    grid.OptionsEx = dgeTitleExtraButtons | dgeTitleButtons | dgeCheckBoxBooleans | dgeStandardTab | dgeCellDrag;
    if (flag("Indicator", false))
        grid.Options |= dgIndicator;
    if (flag("ColLines", false))
        grid.Options |= dgColLines;
    if (flag("RowLines", true))
        grid.Options |= dgRowLines;
    if (flag("Gradient", false))
        grid.OptionsEx |= dgeGradientFixed;
    if (flag("DrawRowFocus", false))
        grid.OptionsEx |= dgeDrawRowFocus;
    if (flag("DrawColoredRow", false))
        grid.OptionsEx |= dgeColoredRows;
    grid.LookChanged();
}

void TFormGridSettings::ApplyDefaults(TrDBGrid& grid)
{
    const std::string legacy = Folder + "Default.gdstg";
    if (FileExists(VolumePath(legacy))) {
        LoadLegacySettings(grid, legacy);
        ShowOptionBoxes();
        return;
    }
    grid.Color = RGB(255, 255, 250);
    grid.FixedColor = RGB(251, 250, 219);
    grid.TitleFont = TFontData{1, clBlack, 0, 8, 0, "Verdana"};
    grid.ActiveRowColor = clNone;
    grid.TitleLineTextColor = clBtnFace;
    grid.FilterColor = clBlack;
    grid.AlternatingRowColor = RGB(255, 255, 250);
    grid.Font = TFontData{1, clBlack, 0, 8, 0, "Verdana"};
    grid.GradientColorFrom = RGB(251, 250, 219);
    grid.GradientColorTo = RGB(251, 250, 219);
    grid.Options = dgTitles | dgIndicator | dgColumnResize | dgRowLines | dgTabs;
    grid.OptionsEx = kStandardOptionsEx | dgeColoredRows;
    grid.UpColor = clBlue;
    grid.UpFontColor = clWhite;
    grid.DownColor = clRed;
    grid.DownFontColor = clWhite;
    grid.SameColor = clBlack;
    grid.SameFontColor = clWhite;
    grid.LookChanged();
    // Left in force, not a one-time fit.
    grid.SetWidthMode(TColumnWidthMode::ByData);
}

void TFormGridSettings::SaveAndReport(const std::string& fileName)
{
    std::string error;
    if (Grid && !SaveGrid(*Grid, fileName, error))
        MessageDlg("Grid settings not saved: " + error, TMsgDlgType::mtError, mbOK);
}

void TFormGridSettings::SpeedButton3Click()
{
    SaveAndReport(SettingsFileName());
    Close();
}

void TFormGridSettings::SpeedButton1Click()
{
    TFileDialogRequest r;
    r.Kind = TFileDialogRequest::TKind::Save;
    r.Title = "Save As";
    r.Folder = Folder;
    r.DefaultExt = "GridSetv4";
    r.Filter = "Grid Settings Files (*.GridSetV4)|*.GridSetV4";
    r.FileName = GridName;
    r.OverwritePrompt = true;
    if (const std::optional<std::string> file = ExecuteFileDialog(r))
        SaveAndReport(*file);
}

void TFormGridSettings::SpeedButton2Click()
{
    TFileDialogRequest r;
    r.Title = "Load";
    r.Folder = Folder;
    r.DefaultExt = "GridSetV4";
    r.Filter = "Grid Settings Files|*.GridSetV4;*.GridSetV3;*.gdstg;*.g";
    const std::optional<std::string> file = ExecuteFileDialog(r);
    if (!file || !Grid)
        return;
    // The file chosen is the one loaded, whichever folder it lies in.
    if (ExtractFileExt(*file) == ".gdstg")
        LoadLegacySettings(*Grid, *file);
    else
        LoadSettingsFile(*Grid, *file);
    ShowOptionBoxes();
}

void TFormGridSettings::FormClose()
{
    SaveAndReport(SettingsFileName());
    TFormCustom::FormClose();
}
