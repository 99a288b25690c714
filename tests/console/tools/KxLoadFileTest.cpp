/*
 * Exercises the file-picking dialog and its frame. It lists a folder's files of one extension and
 * chooses by typed letters or digits. It applies and cancels, deletes a file with its companions,
 * filters by name and renames within the folder. It also publishes a prepared copy through upload
 * and remote-list hooks. A first fixture fills a logs folder of a test volume, which the
 * Windows-style folder path resolves to, and answers every message box Yes unless a test changes
 * the answer. A second fixture drives the published-list download through a local HTTP server and
 * reads back the error log entries a failure writes. Both pin the clock for time-stamped names and
 * release it on destruction.
 */
#include "console/tools/KxLoadFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "console/tools/KxShowErrorLog.h"
#include "console/tools/KxUserFolder.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "tests/console/tools/KxToolsFixture.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/foundation/KxTestPlanted.h"
#include "tests/platform_qt/KxFreePort.h"
#include "tests/platform_qt/KxTestHttpServer.h"

namespace {

using TTab = TFrameLoadFileV2::TTab;
using V = std::vector<std::string>;

// Fixture with a populated logs folder and the dialog already listing its err files.
struct LoadFile : testing::Test {
    TTestVolume Volume;
    FixedClock Clock{EncodeDate(2024, 3, 15) + EncodeTime(12, 0, 0, 0)};
    // No error log is attached, unlike the download fixture below.
    TFormLoadFile Dialog{nullptr};
    TFrameLoadFileV2& Frame = Dialog.FrameLoadFile;
    TScriptedDialogs Dialogs{TModalResult::mrYes};

    LoadFile()
    {
        SetCurrentClock(&Clock);
        // Each file's contents are its own name, which the upload checks compare against; the set
        // mixes other extensions and cases, names with extra dots and companion settings files.
        for (const char* name : {"kxa.err", "KXB.err", "b.ERR", "c.txt", "lima.err", "a.errata.err",
                                 "a.errata.GridSetv4", "a.ColSetV3", "a.GridSetv4"})
            Volume.Folder().Write(std::string("logs/") + name, name);
        Dialog.SetFolder("C:\\logs");
        Dialog.SetExtension("err");
        Dialog.RefreshList();
    }
    ~LoadFile() override { SetCurrentClock(nullptr); }

    // Reads rows by view position, so sorting and any active filter show in the result.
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
    // Checks the real volume path, independent of the dialog's Windows-style folder.
    bool Exists(const std::string& name) const { return std::filesystem::exists(Volume.Folder() / ("logs/" + name)); }
};

} // namespace

TEST_F(LoadFile, ListsTheExtensionsFilesWithTheirAgeAndPath)
{
    // The extension match heeds case, so b.ERR is left out; names show without the extension and
    // sort with capitals first.
    EXPECT_EQ(Names(), (V{"KXB", "a.errata", "kxa", "lima"})) << "b.ERR and c.txt are not listed";
    // The table name joins the extension and the form's name.
    EXPECT_EQ(Frame.LocalTable.TableName, "LocalTableerr_FormLoadFile");
    // Position 2 in the sorted list is kxa.
    const int32_t row = Frame.LocalTable.RowAt(2);
    EXPECT_EQ(Frame.LocalTable.DisplayText(row, TFrameLoadFileV2::kFilePath), "C:\\logs\\kxa.err");
    EXPECT_EQ(Frame.StatusBar1, "");
    EXPECT_TRUE(Frame.btnDeleteFilesEnabled);

    // A missing folder is named by its real path, the per-user folder's "\\" as one separator.
    Dialog.SetFolder(GetPersonalFolder("Logs"));
    Dialog.RefreshList();
    // The missing folder is reported through the status bar, and deleting is disabled.
    EXPECT_EQ(Frame.StatusBar1, GetVolumeFolder() + "/VarnholtSoftware/Personal/Logs does not exist.");
    EXPECT_FALSE(Frame.btnDeleteFilesEnabled);
}

TEST_F(LoadFile, TypeAheadAndDigitKeysChoose)
{
    Frame.LocalKeyPress('k');
    Frame.LocalKeyPress('X');
    // k then X builds kX, which matches KXB before kxa because KXB sorts first.
    EXPECT_EQ(Current(), "KXB") << "letter case ignored, first match in the list's order";
    Frame.LocalKeyPress('a');
    EXPECT_EQ(Current(), "kxa");
    Frame.LocalKeyPress('x');
    Frame.LocalKeyPress('y');
    EXPECT_EQ(Frame.TypeAhead, "kXaxy");
    // A prefix matching nothing moves to the first row while the typed text is kept.
    EXPECT_EQ(Current(), "KXB") << "no name starts with it: the first row";
    Frame.LocalKeyPress('l');
    // Five letters are kept; a sixth key starts a new search from that key alone.
    EXPECT_EQ(Frame.TypeAhead, "l") << "after five letters a new search starts";
    EXPECT_EQ(Current(), "lima");
    // Backspace removes the only letter left.
    Frame.LocalKeyPress(TFrameLoadFileV2::kBackspace);
    EXPECT_EQ(Frame.TypeAhead, "");

    int applied = 0;
    Frame.OnApply = [&](int result) { applied = result; };
    // A digit beyond the four rows neither selects nor applies.
    Frame.LocalKeyPress('9');
    EXPECT_EQ(applied, 0) << "only four rows";
    // The digit 2 picks the second row, a.errata, and applies with result 1.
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
    // The digit 3 picks kxa and applies, which closes the modal dialog with Ok.
    Frame.LocalKeyPress('3');
    EXPECT_EQ(results, std::vector<TModalResult>{TModalResult::mrOk});
    EXPECT_EQ(Dialog.SelectedFile(), "C:\\logs\\kxa.err");
    EXPECT_FALSE(Dialog.Visible());

    // A file gone since the listing: Cancel, unless Apply always accepts.
    std::filesystem::remove(Volume.Folder() / "logs/kxa.err");
    show();
    // The listed file no longer exists, so Apply ends with Cancel.
    Frame.btnApplyClick();
    Dialog.SetAlwaysAccept(true);
    show();
    // With always-accept on, the missing file is accepted anyway and closes with Ok.
    Frame.btnApplyClick();
    EXPECT_FALSE(Dialog.AlwaysAccept) << "closing switches it off";
    // Closed otherwise (Esc): nothing chosen.
    show();
    // Escape closes with Cancel.
    Dialog.FormKeyPress(TFormCustom::kEscape);
    EXPECT_EQ(results, (std::vector<TModalResult>{TModalResult::mrOk, TModalResult::mrCancel, TModalResult::mrOk,
                                                  TModalResult::mrCancel}));
}

TEST_F(LoadFile, ColumnsMovedByTheirSettingsStillNameTheFile)
{
    Frame.LocalTable.MoveField(3, 0); // the path first, then the name last
    Frame.LocalTable.MoveField(1, 4);
    // The typed l still finds lima, since the name is read by field and not by column position.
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
    // The scripted Yes confirms the single question, and the dialog stays open afterwards.
    Frame.btnDeleteFilesClick();
    EXPECT_TRUE(Dialog.Visible()) << "deleting does not close the dialog";
    EXPECT_EQ(Dialogs.Texts, V{"Are you sure you want to delete the file?"});
    EXPECT_FALSE(Exists("a.errata.err"));
    // A companion shares the whole base name, here a.errata, so a.GridSetv4 is not one of its
    // files.
    EXPECT_FALSE(Exists("a.errata.GridSetv4"));
    EXPECT_TRUE(Exists("a.GridSetv4")) << "another file's companion stays";
    EXPECT_TRUE(Exists("a.ColSetV3"));
    EXPECT_EQ(Names(), (V{"KXB", "kxa", "lima"}));

    // With No the file stays, so three rows remain.
    Dialogs.Answer = TModalResult::mrNo;
    Frame.btnDeleteFilesClick();
    EXPECT_EQ(Names().size(), 3u);
}

TEST_F(LoadFile, SearchFiltersByNameWithQuotesDoubled)
{
    Volume.Folder().Write("logs/o'k.err", "");
    Dialog.RefreshList();
    Dialog.Show();
    // The search becomes a LIKE with % on both sides and the quote doubled; the mixed-case pattern
    // still matches the lowercase o'k.
    Dialog.EditSearchChange("o'K");
    EXPECT_EQ(Frame.LocalTable.Filter(), "FileName like '%o''K%'");
    EXPECT_EQ(Names(), V{"o'k"});
    // Blank search text clears the filter: four files plus o'k make five.
    Dialog.EditSearchChange("  ");
    EXPECT_EQ(Names().size(), 5u);
    Dialog.EditSearchChange("kx");
    Dialog.PageChange(TTab::Published);
    Dialog.PageChange(TTab::Local);
    // The tab change clears the table filter but leaves the search box's text as it was.
    EXPECT_EQ(Names().size(), 5u) << "a change of tab takes the filter away";
    EXPECT_EQ(Dialog.EditSearch, "kx");
}

TEST_F(LoadFile, RenameRefusesPathsAndRenamesWithinTheFolder)
{
    // Empty names, paths in either separator style and a double dot are all refused with a
    // non-empty reason.
    for (const char* bad : {"", "../x.err", "sub/x.err", "a\\b.err", "x..err"})
        EXPECT_FALSE(TFormRenameFile::CheckNewName(bad).empty()) << bad;

    TFormRenameFile& form = Dialog.FormRenameFile;
    Frame.LocalKeyPress('l');
    Frame.btnRenameClick();
    ASSERT_TRUE(form.Visible() && form.IsModal());
    // The rename form is shown the full Windows-style path of the file being renamed.
    const std::string asked = form.EditOldName;
    form.EditNewName = "../escaped.err";
    // A path is refused and the form stays open.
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
    // Nothing was written outside the folder under the refused name.
    EXPECT_FALSE(std::filesystem::exists(Volume.Folder() / "escaped.err"));
    EXPECT_EQ(Dialogs.Texts.back(), "Rename Successful");
    EXPECT_EQ(Names(), (V{"KXB", "a.errata", "kxa", "renamed"}));
}

TEST_F(LoadFile, PublishingWithoutAnUploadSlotEndsOnceTheCopyIsPrepared)
{
    for (char c : std::string("kxa"))
        Frame.LocalKeyPress(c);
    // With no upload hook set, publishing ends after confirmation once the copy is made.
    Frame.btnPublishClick();
    EXPECT_EQ(Dialogs.Texts, V{"Are you sure you want to publish kxa file?"}) << "nothing more is shown";
    // The copy takes the base name with two underscores added and goes to the per-user folder;
    // VolumePath maps it onto the test volume.
    const std::string copy = VolumePath(GetPersonalFolder("kxa__.err"));
    EXPECT_EQ(Frame.SelectedFile, GetPersonalFolder("kxa__.err"));
    ASSERT_TRUE(std::filesystem::exists(copy)) << "the copy stays in the per-user folder";

    // Answering No must create no copy.
    Dialogs.Answer = TModalResult::mrNo;
    std::filesystem::remove(copy);
    Frame.btnPublishClick();
    EXPECT_FALSE(std::filesystem::exists(copy)) << "not confirmed: no copy";

    Dialogs.Answer = TModalResult::mrYes;
    Frame.btnPublishClick();
    // The second publish finds the copy already there and uses it.
    Frame.btnPublishClick();
    EXPECT_TRUE(std::filesystem::exists(copy)) << "a second publish uses the copy there";

    // A copy that cannot be made is said, not passed over.
    std::filesystem::remove(copy);
    // The source file itself is removed, so the copy has nothing to read from.
    std::filesystem::remove(VolumePath(Frame.LocalTable.DisplayText(Frame.LocalTable.CurrentRow(), TFrameLoadFileV2::kFilePath)));
    Frame.btnPublishClick();
    // The failure is shown, starting with Cannot copy.
    EXPECT_EQ(Dialogs.Texts.back().rfind("Cannot copy ", 0), 0u) << Dialogs.Texts.back();
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// The publish copy is read and made as every file is: a link (dangling or to a file) or
// anything else at the copy's name is no copy made before, and is refused and left as it is;
// a pipe as the published file is refused without waiting on it.
TEST_F(LoadFile, ThePublishCopyIsReadAndMadeAsEveryFile)
{
    for (char c : std::string("kxa"))
        Frame.LocalKeyPress(c);
    const std::string source =
        VolumePath(Frame.LocalTable.DisplayText(Frame.LocalTable.CurrentRow(), TFrameLoadFileV2::kFilePath));
    const std::string copy = VolumePath(GetPersonalFolder("kxa__.err"));
    // The copy's folder exists, so only what is planted at its name can stop the copy.
    CheckOrMakeFullPath(copy);
    const auto cannotCopy = [&](const std::string& why) {
        return "Cannot copy " + source + " to " + copy + ": " + why;
    };
    for (const TPlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.Kind);
        TTestFolder outside;
        // Each planted case puts some non-regular entry at the copy's name, with anything it
        // points at inside a separate folder.
        Plant(c.What, copy, outside);
        Frame.btnPublishClick();
        EXPECT_EQ(Dialogs.Texts.back(), cannotCopy(copy + ": " + c.Kind + ", not a regular file"));
        // The folder outside is left untouched, and nothing is created through a link.
        EXPECT_EQ(outside.Read("victim"), "outside");
        EXPECT_FALSE(std::filesystem::exists(outside / "absent"));
        // Whatever was planted stays as it is and is not replaced by a regular file.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(copy)));
        std::filesystem::remove(copy);
    }
    std::filesystem::remove(source);
    // The source becomes a FIFO, so reading it first would block.
    ASSERT_EQ(::mkfifo(source.c_str(), 0666), 0);
    Frame.btnPublishClick();
    EXPECT_EQ(Dialogs.Texts.back(), cannotCopy(source + ": a named pipe, not a regular file"));
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(LoadFile, PublishingUploadsThePublishCopyAndRefillsThePublishedList)
{
    V names, contents;
    std::vector<std::string> published;
    Frame.OnUpload = [&](const std::string& f) {
        names.push_back(ExtractFileName(f));
        // Reads the uploaded file through the volume, relative to its root.
        contents.push_back(Volume.Folder().Read(VolumePath(f).substr(Volume.Folder().Path().size() + 1)));
        return true;
    };
    // The remote list is whatever the published vector holds at the time of the call.
    Frame.OnListRemote = [&](const std::string& ext, std::vector<std::string>& lines) {
        EXPECT_EQ(ext, Frame.Extension);
        lines = published;
        return true;
    };
    for (char c : std::string("kxa"))
        Frame.LocalKeyPress(c);

    Frame.btnPublishClick();
    EXPECT_EQ(Dialogs.Texts.front(), "Are you sure you want to publish kxa file?");
    EXPECT_EQ(names, V{"kxa__.err"});
    // The uploaded copy carries the source's contents, its own file name.
    EXPECT_EQ(contents, V{"kxa.err"});
    const std::string copy = VolumePath(GetPersonalFolder("kxa__.err"));
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the prepared copy goes after the upload";
    EXPECT_EQ(Dialogs.Texts.back(), "File kxa published successfully");

    // A copy of that name left from before is kept and is what is uploaded.
    Volume.Folder().Write("logs/kxa.err", "new contents");
    Volume.Folder().Write(copy.substr(Volume.Folder().Path().size() + 1), "kept");
    Frame.btnPublishClick();
    EXPECT_EQ(contents.back(), "kept");
    EXPECT_FALSE(std::filesystem::exists(copy));

    // Already published: "Append" (Yes) publishes a copy stamped with the time.
    published = {"KXA__.err, 2024-03-14"};
    Frame.btnPublishClick();
    EXPECT_EQ(Dialogs.Texts[Dialogs.Texts.size() - 2],
              "Local File with same name already uploaded. Do you want to append Datetime in kxa?");
    EXPECT_EQ(names.back(), "kxa__240315_120000__.err");
    // After the upload the published list is fetched again, giving its one row.
    EXPECT_EQ(Frame.ServerTable.RecordCount(), 1);

    // Only the user's own published files are deleted.
    Frame.UserName = "ann";
    published = {"x_g_ann.err, 2024-03-14", "y_g_bob.err, 14/03/2024"};
    Frame.ListServerFiles("", false);
    Dialog.PageChange(TTab::Published);
    // The published tab offers no publishing.
    EXPECT_FALSE(Frame.btnPublishEnabled);
    EXPECT_FALSE(Frame.OwnFile("an.err"));
    V deleted;
    Frame.OnDeleteRemote = [&](const std::string& p) { deleted.push_back(p); };
    // Row 1 is another user's file, so deleting does nothing.
    Frame.ServerTable.SetRecNo(1);
    EXPECT_TRUE(Frame.btnApplyEnabled) << "a current published row can be applied";
    Frame.btnDeleteFilesClick();
    EXPECT_TRUE(deleted.empty());
    Frame.ServerTable.SetRecNo(0);
    Frame.btnDeleteFilesClick();
    // The user's own file is deleted by a path built from the dialog's folder, and the button is
    // disabled afterwards.
    EXPECT_EQ(deleted, V{"C:\\logs\\x_g_ann.err"});
    EXPECT_FALSE(Frame.btnDeleteFilesEnabled);

    // A file of the kind published as it is goes up under its own name and stays.
    Volume.Folder().Write("logs/map.armV4", "map");
    Dialog.SetExtension("armV4");
    Dialog.RefreshList();
    Frame.btnPublishClick();
    EXPECT_EQ(names.back(), "map.armV4");
    EXPECT_TRUE(Exists("map.armV4"));
    EXPECT_FALSE(std::filesystem::exists(VolumePath(GetPersonalFolder("map__.armV4"))));
}

namespace {

// "Refresh" downloads the list file through the real HTTP client; a failure goes to the
// error log's entry that shows it.
struct LoadFileRefresh : testing::Test, TToolsFixture {
    // Local HTTP server that answers the download requests.
    TTestHttpServer Server;
    FixedClock Clock{EncodeDate(2024, 3, 15) + EncodeTime(12, 0, 0, 0)};
    TFormErrorLog ErrorLog;
    TFormLoadFile Dialog{&ErrorLog};
    TFrameLoadFileV2& Frame = Dialog.FrameLoadFile;
    // The list file's real location on the test volume.
    const std::string ListFile = Volume.Folder().Path() + "/Harnel7/Import/DownLoadPublishFileList.txt";

    LoadFileRefresh()
    {
        SetCurrentClock(&Clock);
        Dialog.SetFolder("C:\\logs");
        Dialog.SetExtension("err");
        Dialog.RefreshList();
        // An earlier list is written so each test can see it removed before the download.
        Volume.Folder().Write("Harnel7/Import/DownLoadPublishFileList.txt", "an earlier list");
    }
    ~LoadFileRefresh() override { SetCurrentClock(nullptr); }

    // "Refresh" on the published tab, and the loop run until the download has ended.
    void Refresh()
    {
        Dialog.PageChange(TTab::Published);
        Frame.btnRefreshClick();
        // Runs the event loop for up to 5000 ms until the button is enabled again, which marks the
        // end of the download.
        ASSERT_TRUE(RunLoopUntil([&] { return Frame.btnRefreshEnabled; }, 5000));
    }
    std::vector<std::string> Entries()
    {
        std::vector<std::string> out;
        std::string bytes, error;
        // Reads the error log file for the pinned day and turns each record into section, type and
        // message.
        ReadWholeFile(ErrorLog.DayFileName(), bytes, error);
        for (const TErrorLogRecord& r : ParseErrorLog(bytes))
            out.push_back(GetShortString(r.Section) + "|" + GetShortString(r.ErrType) + "|" + GetShortString(r.Message));
        return out;
    }
};

} // namespace

TEST_F(LoadFileRefresh, AFailedDownloadIsShownAndWrittenToTheErrorLog)
{
    Server.Set("/gone.txt", TTestResponse{.Status = 404, .Reason = "Not Found", .Body = "no such list"});
    struct Case {
        std::string Url;
        std::string Message; // empty: the client's own words
    };
    const Case cases[] = {
        {"", "No address to download from"}, // no host sets the address
        {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort(SOCK_STREAM)) + "/list.txt", ""}, // refused
        {Server.Url("/gone.txt"), "404 Not Found"}, // an error page is no list
    };
    size_t written = 0;
    for (const Case& c : cases) {
        // The earlier list is put back before each case so its removal can be checked every time.
        Volume.Folder().Write("Harnel7/Import/DownLoadPublishFileList.txt", "an earlier list");
        Frame.ListURL = c.Url;
        Refresh();
        const std::vector<std::string> entries = Entries();
        // Each failure adds exactly one entry to the error log.
        ASSERT_EQ(entries.size(), ++written) << c.Url;
        ASSERT_FALSE(Dialogs.Texts.empty());
        const std::string shown = Dialogs.Texts.back();
        EXPECT_FALSE(shown.empty()) << c.Url;
        // The refused connection's text comes from the client itself, so only the fixed texts are
        // compared.
        if (!c.Message.empty()) {
            EXPECT_EQ(shown, c.Message);
        }
        // The log entry carries the same text the message box showed.
        EXPECT_EQ(entries.back(), "Download publish File|Error|" + shown) << c.Url;
        EXPECT_FALSE(std::filesystem::exists(ListFile)) << "the earlier list was deleted first: " << c.Url;
        EXPECT_EQ(Frame.ServerTable.RecordCount(), 0);
    }
    EXPECT_EQ(Dialogs.Texts.size(), written) << "one box per failure";
    // The entry that shows itself neither counts nor pops the form up, whatever the box says.
    EXPECT_TRUE(ErrorLog.CheckBoxPopup);
    EXPECT_FALSE(ErrorLog.Visible());
    EXPECT_EQ(ErrorLog.ErrorCount, 0);
    // All three failures are listed in the log form even though none counted.
    EXPECT_EQ(ErrorLog.DisplayTable.RecordCount(), 3);
}

TEST_F(LoadFileRefresh, TheListFileComesAfreshThroughTheProxySettingsAndRefreshWaitsForIt)
{
    // The test server stands in as the proxy, so the address's own host is never asked.
    Server.SetBody("/list.txt", "a.err, 2024-03-14\r\n");
    // Proxy settings point at the local server's port.
    THttpProxy proxy;
    proxy.Host = "127.0.0.1";
    proxy.Port = Server.Port();
    ApplyHttpProxy(proxy);
    // Surrounding spaces are trimmed, and the host under .invalid cannot resolve, so any success
    // shows the request went through the proxy.
    Frame.ListURL = "  http://lists.invalid/list.txt ";
    Dialog.PageChange(TTab::Published);
    Frame.btnRefreshClick();
    // The button is disabled as soon as the download starts.
    EXPECT_FALSE(Frame.btnRefreshEnabled);
    Dialog.PageChange(TTab::Local);
    // Switching tabs and back must not re-enable it while the download runs.
    Dialog.PageChange(TTab::Published);
    EXPECT_FALSE(Frame.btnRefreshEnabled) << "a second download would be refused while one runs";
    ASSERT_TRUE(RunLoopUntil([&] { return Frame.btnRefreshEnabled; }, 5000));
    // The server received exactly one request, for the list's path.
    EXPECT_EQ(Server.Paths, V{"/list.txt"});
    EXPECT_EQ(Volume.Folder().Read("Harnel7/Import/DownLoadPublishFileList.txt"), "a.err, 2024-03-14\r\n");
    // A successful download writes no error log entry and shows no message.
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(Dialogs.Texts.empty());
    EXPECT_EQ(Frame.ServerTable.RecordCount(), 0) << "the rows come from the host's slot, not from the file";
}
