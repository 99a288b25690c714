#include "console/tools/KxrDBGridSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/tools/KxGridPopupModule.h"
#include "console/tools/KxUserFolder.h"
#include "foundation/KxUtilsDir.h"
#include "tests/console/tools/KxToolsFixtures.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

struct GridSettings : testing::Test {
    TTestVolume Volume;
    TrDBGrid Grid;
    TGridPopupMenu Module;
    TFormGridSettings* Form = nullptr;
    TScriptedFileDialogs Files;
    TScriptedDialogs Dialogs;
    std::string Folder = Volume.Folder().Path() + "/settings/";

    GridSettings()
    {
        std::filesystem::create_directories(Folder);
        Module.SetGrid(&Grid);
        Module.SetFolder(Folder);
        Module.actGridSettingsExecute();
        Form = &Module.GridSettingsForm();
    }
    // A current-layout file holding the values given.
    void WriteFile(const std::string& name, const std::string& section, std::initializer_list<std::pair<const char*, int>> values)
    {
        TDataFile f(Folder + name);
        for (const auto& [key, value] : values)
            f.WriteInteger(section, key, value);
    }
};

} // namespace

TEST_F(GridSettings, TheModuleGivesTheDialogItsGridAndItsBoxesFollowTheGrid)
{
    EXPECT_EQ(Form->Caption, "Grid Settings - Data");
    EXPECT_EQ(Form->GridName, "Data");
    EXPECT_EQ(Form->Folder, Folder);
    EXPECT_TRUE(Form->OptionBox(TFormGridSettings::obShowTitles));
    EXPECT_TRUE(Form->OptionBox(TFormGridSettings::obColumnLines));

    Grid.Options |= dgEditing;
    Form->SetOptionBox(TFormGridSettings::obRowSelect, true);
    EXPECT_TRUE(Grid.HasOption(dgRowSelect));
    EXPECT_FALSE(Grid.HasOption(dgEditing)) << "options without a box are cleared";
    EXPECT_EQ(Grid.OptionsEx & kStandardOptionsEx, kStandardOptionsEx);
}

TEST_F(GridSettings, AFileWithOnlyABackgroundLoadsTheOtherDefaults)
{
    WriteFile("Only.GridSetV4", "GrdStgs", {{"BColor", RGB(1, 2, 3)}});
    Grid.UpColor = clRed;
    Form->LoadSettingsFile(Grid, Folder + "Only.GridSetV4");
    EXPECT_EQ(Grid.Color, RGB(1, 2, 3));
    EXPECT_EQ(Grid.UpColor, clBlack);
    EXPECT_EQ(Grid.Options, dgTitles | dgIndicator | dgColumnResize);
    EXPECT_EQ(Grid.OptionsEx, kStandardOptionsEx);
    EXPECT_EQ(Grid.Font.Color, clWhite);
    EXPECT_EQ(Grid.AlternatingRowColor, clBlue);

    // DEFAULT.GDSTG is read in the current layout from the section "Grid".
    WriteFile("DEFAULT.GDSTG", "Grid", {{"BColor", RGB(9, 9, 9)}});
    Form->LoadSettingsFile(Grid, Folder + "DEFAULT.GDSTG");
    EXPECT_EQ(Grid.Color, RGB(9, 9, 9));

    // Not a keyed record file: the grid keeps its look.
    Volume.Folder().Write("settings/Junk.GridSetV4", "not a record file at all, not at all");
    Form->LoadSettingsFile(Grid, Folder + "Junk.GridSetV4");
    EXPECT_EQ(Grid.Color, RGB(9, 9, 9));
}

TEST_F(GridSettings, SavingAndLoadingRestoresEveryValue)
{
    Grid.FixedColor = RGB(10, 20, 30);
    Grid.DownFontColor = RGB(40, 50, 60);
    Grid.SameColor = RGB(70, 80, 90);
    Grid.TitleFont = TFontData{1, RGB(1, 1, 1), 2, 11, kFontItalic, "Courier"};
    Grid.Options = dgTitles | dgMultiSelect;
    Grid.OptionsEx = kStandardOptionsEx | dgeDrawRowFocus;
    std::string error;
    ASSERT_TRUE(Form->SaveGrid(Grid, Folder + "x.GridSetV4", error)) << error;
    const TGridSettingsRecord saved = CollectGridSettings(Grid);

    TrDBGrid other;
    Form->LoadSettingsFile(other, Folder + "x.GridSetV4");
    const TGridSettingsRecord loaded = CollectGridSettings(other);
    EXPECT_EQ(loaded.TitleColor, saved.TitleColor);
    EXPECT_EQ(loaded.DownFontColor, saved.DownFontColor);
    EXPECT_EQ(loaded.SameColor, saved.SameColor);
    EXPECT_EQ(loaded.TitleFont, saved.TitleFont);
    EXPECT_EQ(loaded.Options, saved.Options);
    EXPECT_EQ(loaded.OptionsEx, saved.OptionsEx);
}

TEST_F(GridSettings, LoadTakesTheChosenFileWhicheverFolderItLiesIn)
{
    // The same name in the dialog's folder must not be the one loaded.
    const std::string elsewhere = Volume.Folder().Path() + "/elsewhere/";
    std::filesystem::create_directories(elsewhere);
    for (const auto& [folder, color] : {std::pair{Folder, 111}, std::pair{elsewhere, 222}}) {
        TDataFile f(folder + "old.gdstg");
        f.WriteInteger("Grid", "BackgroundColor", color);
        f.WriteBool("Grid", "RowLines", false);
    }
    Files.Answers = {elsewhere + "old.gdstg"};
    Form->SpeedButton2Click();
    EXPECT_EQ(Grid.Color, 222);
    EXPECT_EQ(Grid.Options, dgTitles | dgColumnResize | dgTabs);
    EXPECT_FALSE(Form->OptionBox(TFormGridSettings::obRowLines)) << "the boxes show what was loaded";

    // A missing file applies the defaults; with Default.gdstg in the folder, that file.
    Form->LoadSettingsFile(Grid, Folder + "none.GridSetV4");
    EXPECT_EQ(Grid.Color, RGB(255, 255, 250));
    EXPECT_EQ(Grid.WidthMode, TColumnWidthMode::ByData);
    std::filesystem::copy_file(Folder + "old.gdstg", Folder + "Default.gdstg");
    Form->LoadSettingsFile(Grid, Folder + "none.GridSetV4");
    EXPECT_EQ(Grid.Color, 111);
}

TEST_F(GridSettings, ColourItemsSetTheirPropertyAndGradientItemsSwitchTheGradientOn)
{
    std::optional<TColor> answer;
    Form->OnPickColor = [&](TColor) { return answer; };
    std::vector<std::string> warnings;
    Form->OnWarning = [&](const std::string& s, const std::string&, const std::string& m) { warnings.push_back(s + ": " + m); };

    Form->ColorItemClick(3); // "Title Gradiant From", cancelled
    EXPECT_TRUE(Form->OptionBox(TFormGridSettings::obDrawGradient));
    EXPECT_TRUE(Grid.HasOptionEx(dgeGradientFixed));
    answer = RGB(5, 6, 7);
    Form->ColorItemClick(7); // "Font": the cell text and the filtered text
    EXPECT_EQ(Grid.Font.Color, RGB(5, 6, 7));
    EXPECT_EQ(Grid.FilterColor, RGB(5, 6, 7));
    Form->ColorItemClick(12); // "DownFontColor"
    EXPECT_EQ(Grid.DownFontColor, RGB(5, 6, 7));
    Form->ColorItemClick(-1);
    Form->FontItemClick(-1);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Grid Color Setting: No Item Selected",
                                                  "Grid Font Color Setting: No Item Selected"}));

    Form->OnPickFont = [](const TFontData& f) {
        TFontData bigger = f;
        bigger.Size = 14;
        return std::optional<TFontData>(bigger);
    };
    Form->FontItemClick(1);
    EXPECT_EQ(Grid.TitleFont.Size, 14);
    Form->FontItemClick(2);
    EXPECT_EQ(Grid.Font.Size, 8) << "the third item applies nothing";
}

TEST_F(GridSettings, ClosingSavesTheGridsFileAndAFailedSaveIsReported)
{
    Form->Show();
    Form->Close();
    EXPECT_TRUE(std::filesystem::exists(Folder + "Data.GridSetv4"));
    EXPECT_TRUE(Dialogs.Texts.empty());

    // The personal folder is made when missing.
    Form->SetFolder(GetPersonalFolder(""));
    Form->SpeedButton3Click();
    EXPECT_TRUE(std::filesystem::exists(VolumePath(GetPersonalFolder("")) + "Data.GridSetv4"));

    Volume.Folder().Write("blocked", "a file where a folder should be");
    Form->SetFolder(Volume.Folder().Path() + "/blocked/");
    Form->Close();
    ASSERT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_NE(Dialogs.Texts[0].find("Grid settings not saved: "), std::string::npos);
    EXPECT_NE(Dialogs.Texts[0].find("blocked"), std::string::npos);
}
