#include "console/tools/KxLoadFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/tools/KxUserFolder.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

using TTab = TFrameLoadFileV2::TTab;
using V = std::vector<std::string>;

struct LoadFile : testing::Test {
    TTestVolume Volume;
    FixedClock Clock{EncodeDate(2024, 3, 15) + EncodeTime(12, 0, 0, 0)};
    TFormLoadFile Dialog{nullptr};
    TFrameLoadFileV2& Frame = Dialog.FrameLoadFile;
    TScriptedDialogs Dialogs{TModalResult::mrYes};

    LoadFile()
    {
        SetCurrentClock(&Clock);
        for (const char* name : {"kxa.err", "KXB.err", "b.ERR", "c.txt", "lima.err", "a.errata.err",
                                 "a.errata.GridSetv4", "a.ColSetV3", "a.GridSetv4"})
            Volume.Folder().Write(std::string("logs/") + name, name);
        Dialog.SetFolder("C:\\logs");
        Dialog.SetExtension("err");
        Dialog.RefreshList();
    }
    ~LoadFile() override { SetCurrentClock(nullptr); }

    V Names() const
    {
        V out;
        const TMemTable& t = Frame.LocalTable;
        for (int32_t pos = 0; pos < t.RecordCount(); ++pos)
            out.push_back(t.DisplayText(t.RowAt(pos), TFrameLoadFileV2::kFileName));
        return out;
    }
    std::string Current() const
    {
        const TMemTable& t = Frame.LocalTable;
        return t.DisplayText(t.CurrentRow(), TFrameLoadFileV2::kFileName);
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Volume.Folder() / ("logs/" + name)); }
};

} // namespace

TEST_F(LoadFile, ListsTheExtensionsFilesWithTheirAgeAndPath)
{
    EXPECT_EQ(Names(), (V{"KXB", "a.errata", "kxa", "lima"})) << "b.ERR and c.txt are not listed";
    EXPECT_EQ(Frame.LocalTable.TableName, "LocalTableerr_FormLoadFile");
    const int32_t row = Frame.LocalTable.RowAt(2);
    EXPECT_EQ(Frame.LocalTable.DisplayText(row, TFrameLoadFileV2::kFilePath), "C:\\logs\\kxa.err");
    EXPECT_EQ(Frame.StatusBar1, "");
    EXPECT_TRUE(Frame.btnDeleteFilesEnabled);

    Dialog.SetFolder("C:\\nowhere");
    Dialog.RefreshList();
    EXPECT_EQ(Frame.StatusBar1, "C:\\nowhere does not exist.");
    EXPECT_FALSE(Frame.btnDeleteFilesEnabled);
    EXPECT_FALSE(Frame.PublishedSide()) << "no server slot: nothing published to show";
}

TEST_F(LoadFile, TypeAheadAndDigitKeysChoose)
{
    Frame.LocalKeyPress('k');
    Frame.LocalKeyPress('X');
    EXPECT_EQ(Current(), "KXB") << "letter case ignored, first match in the list's order";
    Frame.LocalKeyPress('a');
    EXPECT_EQ(Current(), "kxa");
    Frame.LocalKeyPress('x');
    Frame.LocalKeyPress('y');
    EXPECT_EQ(Frame.TypeAhead, "kXaxy");
    EXPECT_EQ(Current(), "KXB") << "no name starts with it: the first row";
    Frame.LocalKeyPress('l');
    EXPECT_EQ(Frame.TypeAhead, "l") << "after five letters a new search starts";
    EXPECT_EQ(Current(), "lima");
    Frame.LocalKeyPress(TFrameLoadFileV2::kBackspace);
    EXPECT_EQ(Frame.TypeAhead, "");

    int applied = 0;
    Frame.OnApply = [&](int result) { applied = result; };
    Frame.LocalKeyPress('9');
    EXPECT_EQ(applied, 0) << "only four rows";
    Frame.LocalKeyPress('2');
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(Frame.SelectedFile, "C:\\logs\\a.errata.err");
}

TEST_F(LoadFile, ApplyClosesTheDialogWithItsResult)
{
    std::vector<TModalResult> results;
    auto show = [&] { Dialog.ShowModal([&](TModalResult r) { results.push_back(r); }); };
    show();
    EXPECT_TRUE(Dialog.Visible());
    Frame.LocalKeyPress('3');
    EXPECT_EQ(results, std::vector<TModalResult>{TModalResult::mrOk});
    EXPECT_EQ(Dialog.SelectedFile(), "C:\\logs\\kxa.err");
    EXPECT_FALSE(Dialog.Visible());

    // A file gone since the listing: Cancel, unless Apply always accepts.
    std::filesystem::remove(Volume.Folder() / "logs/kxa.err");
    show();
    Frame.btnApplyClick();
    Dialog.SetAlwaysAccept(true);
    show();
    Frame.btnApplyClick();
    EXPECT_FALSE(Dialog.AlwaysAccept) << "closing switches it off";
    // Closed otherwise (Esc): nothing chosen.
    show();
    Dialog.FormKeyPress(TFormCustom::kEscape);
    EXPECT_EQ(results, (std::vector<TModalResult>{TModalResult::mrOk, TModalResult::mrCancel, TModalResult::mrOk,
                                                  TModalResult::mrCancel}));
}

TEST_F(LoadFile, ColumnsMovedByTheirSettingsStillNameTheFile)
{
    Frame.LocalTable.MoveField(3, 0); // the path first, then the name last
    Frame.LocalTable.MoveField(1, 4);
    Frame.LocalKeyPress('l');
    EXPECT_EQ(Current(), "lima");
    Dialog.ShowModal({});
    Frame.btnApplyClick();
    EXPECT_EQ(Dialog.SelectedFile(), "C:\\logs\\lima.err");
}

TEST_F(LoadFile, DeleteRemovesTheFileAndItsCompanionsOnlyAndKeepsTheDialogOpen)
{
    Dialog.ShowModal({});
    Frame.LocalKeyPress('a'); // a.errata
    Frame.btnDeleteFilesClick();
    EXPECT_TRUE(Dialog.Visible()) << "deleting does not close the dialog";
    EXPECT_EQ(Dialogs.Texts, V{"Are you sure you want to delete the file?"});
    EXPECT_FALSE(Exists("a.errata.err"));
    EXPECT_FALSE(Exists("a.errata.GridSetv4"));
    EXPECT_TRUE(Exists("a.GridSetv4")) << "another file's companion stays";
    EXPECT_TRUE(Exists("a.ColSetV3"));
    EXPECT_EQ(Names(), (V{"KXB", "kxa", "lima"}));

    Dialogs.Answer = TModalResult::mrNo;
    Frame.btnDeleteFilesClick();
    EXPECT_EQ(Names().size(), 3u);
}

TEST_F(LoadFile, SearchFiltersByNameWithQuotesDoubled)
{
    Volume.Folder().Write("logs/o'k.err", "");
    Dialog.RefreshList();
    Dialog.Show();
    Dialog.EditSearchChange("o'K");
    EXPECT_EQ(Frame.LocalTable.Filter(), "FileName like '%o''K%'");
    EXPECT_EQ(Names(), V{"o'k"});
    Dialog.EditSearchChange("  ");
    EXPECT_EQ(Names().size(), 5u);
    Dialog.EditSearchChange("kx");
    Dialog.PageChange(TTab::Published);
    Dialog.PageChange(TTab::Local);
    EXPECT_EQ(Names().size(), 5u) << "a change of tab takes the filter away";
    EXPECT_EQ(Dialog.EditSearch, "kx");
}

TEST_F(LoadFile, RenameRefusesPathsAndRenamesWithinTheFolder)
{
    for (const char* bad : {"", "../x.err", "sub/x.err", "a\\b.err", "x..err"})
        EXPECT_FALSE(TFormRenameFile::CheckNewName(bad).empty()) << bad;

    TFormRenameFile& form = Dialog.FormRenameFile;
    Frame.LocalKeyPress('l');
    Frame.btnRenameClick();
    ASSERT_TRUE(form.Visible() && form.IsModal());
    const std::string asked = form.EditOldName;
    form.EditNewName = "../escaped.err";
    EXPECT_FALSE(form.ButtonRenameClick());
    form.EditNewName = "kxa.err";
    EXPECT_FALSE(form.ButtonRenameClick()) << "a file of that name exists";
    EXPECT_TRUE(form.Visible());
    form.EditNewName = "renamed.err";
    EXPECT_TRUE(form.ButtonRenameClick());
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(asked, "C:\\logs\\lima.err");
    EXPECT_FALSE(Exists("lima.err"));
    EXPECT_TRUE(Exists("renamed.err"));
    EXPECT_FALSE(std::filesystem::exists(Volume.Folder() / "escaped.err"));
    EXPECT_EQ(Dialogs.Texts.back(), "Rename Successful");
    EXPECT_EQ(Names(), (V{"KXB", "a.errata", "kxa", "renamed"}));
}

TEST_F(LoadFile, PublishingCopiesAFreshFileToThePersonalFolderAndUploadsIt)
{
    V names, contents;
    std::vector<std::string> published;
    Frame.OnUpload = [&](const std::string& f) {
        names.push_back(ExtractFileName(f));
        contents.push_back(Volume.Folder().Read(VolumePath(f).substr(Volume.Folder().Path().size() + 1)));
        return true;
    };
    Frame.OnListRemote = [&](const std::string& ext, std::vector<std::string>& lines) {
        EXPECT_EQ(ext, "err");
        lines = published;
        return true;
    };
    EXPECT_TRUE(Frame.PublishedSide());
    for (char c : std::string("kxa"))
        Frame.LocalKeyPress(c);

    Frame.btnPublishClick();
    EXPECT_EQ(Dialogs.Texts.front(), "Are you sure you want to publish kxa file?");
    EXPECT_EQ(names, V{"kxa__.err"});
    EXPECT_EQ(contents, V{"kxa.err"});
    const std::string copy = VolumePath(GetPersonalFolder("kxa__.err"));
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the prepared copy goes after the upload";
    EXPECT_EQ(Dialogs.Texts.back(), "File kxa published successfully");

    // A stale copy of that name is replaced by the file's present contents.
    Volume.Folder().Write("logs/kxa.err", "new contents");
    Volume.Folder().Write(copy.substr(Volume.Folder().Path().size() + 1), "stale");
    Frame.btnPublishClick();
    EXPECT_EQ(contents.back(), "new contents");

    // Already published: "Append" (Yes) publishes a copy stamped with the time.
    published = {"KXA__.err, 2024-03-14"};
    Frame.btnPublishClick();
    EXPECT_EQ(Dialogs.Texts[Dialogs.Texts.size() - 2],
              "Local File with same name already uploaded. Do you want to append Datetime in kxa?");
    EXPECT_EQ(names.back(), "kxa__240315_120000__.err");
    EXPECT_EQ(Frame.ServerTable.RecordCount(), 1);

    // Only the user's own published files are deleted.
    Frame.UserName = "ann";
    published = {"x_g_ann.err, 2024-03-14", "y_g_bob.err, 14/03/2024"};
    Frame.ListServerFiles("", false);
    Dialog.PageChange(TTab::Published);
    EXPECT_FALSE(Frame.btnPublishEnabled);
    EXPECT_FALSE(Frame.OwnFile("an.err"));
    V deleted;
    Frame.OnDeleteRemote = [&](const std::string& p) { deleted.push_back(p); };
    Frame.ServerTable.SetRecNo(1);
    EXPECT_TRUE(Frame.btnApplyEnabled) << "a current published row can be applied";
    Frame.btnDeleteFilesClick();
    EXPECT_TRUE(deleted.empty());
    Frame.ServerTable.SetRecNo(0);
    Frame.btnDeleteFilesClick();
    EXPECT_EQ(deleted, V{"C:\\logs\\x_g_ann.err"});
    EXPECT_FALSE(Frame.btnDeleteFilesEnabled);
}
