// The self-update against a real server on loopback: the description, the checks of the
// download and the swap.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "console/tools/KxAutoUpdator.h"
#include "foundation/KxUtilsCrypto.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"
#include "foundation/KxUtilsSystem.h"
#include "tests/console/tools/KxToolsFixture.h"
#include "tests/foundation/KxTestErrorLog.h"
#include "tests/foundation/KxTestPipe.h"
#include "tests/platform_qt/KxTestHttpServer.h"
#include "tests/platform_qt/KxTestZip.h"

namespace {

struct AutoUpdateTest : testing::Test, TToolsFixture {
    AutoUpdateTest()
    {
        // The program file starts out holding "old program", so every test can tell a swap from no
        // swap by reading the file back.
        Volume.Folder().Write("bin/ZiDEZozizu", "old program");
        ::chmod(Exe().c_str(), 0755);
        // Records each event the form raises as "source/event", for example "autoupdate/restart";
        // tests that expect nothing installed assert that this list stays empty.
        Form.OnEvent = [this](const std::string& source, const std::string& event) {
            Events.push_back(source + "/" + event);
        };
    }
    std::string Exe() const { return Volume.Folder() / "bin/ZiDEZozizu"; }
    // Serves a description whose DownloadPath points at /u/new.bin, then writes the addresses file
    // with /down first and the description second. Init runs last because it reads that file.
    // /down is never given a response, so each check reaches the description only through the
    // second address.
    void Describe(const std::string& version, const std::string& sha, const std::string& changes = "")
    {
        Server.SetBody("/u/desc.txt", "[INFO]\r\nVersion=" + version + "\r\nDownloadPath=" + Server.Url("/u/new.bin") +
                                          "\r\nSHA256=" + sha + "\r\n" + changes);
        Volume.Folder().Write("bin/ZiDEZozizu.upgrade.ini",
                              "[INFO]\r\nUpgradeURL=" + Server.Url("/down") + "\r\nUpgradeURL2=" + Server.Url("/u/desc.txt") + "\r\n");
        Form.Init(false);
    }
    // Checking is false again once the check has finished. A timeout fails the test, but the
    // ASSERT returns only from this helper.
    void Check(int timeoutMs = 5000)
    {
        Form.CheckForUpdate();
        ASSERT_TRUE(RunLoopUntil([&] { return !Form.Checking(); }, timeoutMs));
    }

    TTestHttpServer Server;
    TFormAutoUpdate Form;
    std::vector<std::string> Events;
    // Tests publish Sha256Hex of these bytes as the expected hash, and look for these bytes in the
    // program file after a swap.
    const std::string NewProgram = "new program bytes";
};

TEST_F(AutoUpdateTest, TheDescriptionFromTheFallbackAddress)
{
    // No addresses file has been written yet, so Init keeps the built-in address.
    Form.Init(false);
    EXPECT_EQ(Form.UpgradeURL, "http://localhost/product_update/ZiDEZozizu.upgrade.txt");
    // Publishes the running program's own version. The test expects the kPrevious caption for an
    // equal version, and kLatest further down for 999.0.
    Describe(GetExeFileVersion(false), Sha256Hex(NewProgram),
             "<Changes>\r\nFaster start\r\nFixed a crash\r\n</Changes>\r\n");
    Check();
    // The first address fails and the second one serves the description, so both paths are
    // requested in that order.
    EXPECT_EQ(Server.Paths, (std::vector<std::string>{"/down", "/u/desc.txt"}));
    EXPECT_EQ(Form.LabelPublishedVersion, GetExeFileVersion(false));
    EXPECT_EQ(Form.ButtonDownloadUpdateCaption, TFormAutoUpdate::kPrevious);
    EXPECT_EQ(Form.FrameMemoChanges.Lines(), (std::vector<std::string>{"Faster start", "Fixed a crash"}));
    EXPECT_TRUE(Form.ButtonDownloadUpdateEnabled);
    // After the check, no description file remains on disk.
    EXPECT_EQ(FileSizeByName(Form.DescriptionFileName()), -1);

    // With no changes section, the memo lines left by the earlier check are cleared.
    Describe("999.0", "");
    Check();
    EXPECT_EQ(Form.ButtonDownloadUpdateCaption, TFormAutoUpdate::kLatest);
    EXPECT_TRUE(Form.FrameMemoChanges.Lines().empty());

    // Neither address answers: "Check Again" comes back, the labels stay.
    Server.Set("/u/desc.txt", TTestResponse{.Status = 500, .Reason = "Oops"});
    // Both addresses now fail. The check button is enabled again, and the version label keeps the
    // last version that was read.
    Check();
    EXPECT_TRUE(Form.ButtonCheckForUpdatesEnabled);
    EXPECT_EQ(Form.LabelPublishedVersion, "999.0");
}

TEST_F(AutoUpdateTest, OnlyAWholeDownloadWithThePublishedHashIsInstalled)
{
    struct TCase {
        const char* What;
        TTestResponse Response;
        std::string Sha;
    };
    // Each case has to leave the program untouched. "short" declares 100 bytes but sends only the
    // 17 bytes of NewProgram, so the body arrives cut off. "404" sends no package at all.
    const std::vector<TCase> refused = {
        {"no hash", TTestResponse{.Body = NewProgram}, ""},
        {"other hash", TTestResponse{.Body = NewProgram}, Sha256Hex("something else")},
        {"short", TTestResponse{.Body = NewProgram, .DeclaredLength = 100}, Sha256Hex(NewProgram)},
        {"404", TTestResponse{.Status = 404, .Reason = "Not Found"}, Sha256Hex(NewProgram)},
    };
    for (const TCase& c : refused) {
        Server.Set("/u/new.bin", c.Response);
        Describe("999.0", c.Sha);
        Check();
        Form.ButtonDownloadUpdateClick();
        // The download runs on the event loop, so the test waits for Checking to clear before it
        // inspects the files.
        ASSERT_TRUE(RunLoopUntil([&] { return !Form.Checking(); }, 5000));
        EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu"), "old program") << c.What;
        // A refused package must not be left behind as the package file.
        EXPECT_EQ(FileSizeByName(Form.PackageFileName()), -1) << c.What;
        EXPECT_TRUE(Form.ButtonCheckForUpdatesEnabled) << c.What;
        EXPECT_TRUE(Events.empty()) << c.What;
    }

    // The program takes the place of the operator's: root installs it as the operator's,
    // any other process keeps its own.
    const bool root = ::geteuid() == 0;
    // Only root can give a file to arbitrary ids such as 4321/4322. Any other process can give a
    // file only to its own ids, so those are used instead.
    const uid_t owner = root ? 4321 : ::geteuid();
    const gid_t group = root ? 4322 : ::getegid();
    ASSERT_EQ(::chown(Exe().c_str(), owner, group), 0);
    ::chmod(Exe().c_str(), 0750);
    Server.SetBody("/u/new.bin", NewProgram);
    Describe("999.0", Sha256Hex(NewProgram));
    Check();
    Form.ButtonDownloadUpdateClick();
    ASSERT_TRUE(RunLoopUntil([&] { return !Events.empty() && Events.back() == "autoupdate/restart"; }, 5000));
    // The desktop is saved before the restart is requested, and no other events occur.
    EXPECT_EQ(Events, (std::vector<std::string>{"autoupdate/savedesktop", "autoupdate/restart"}));
    EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu"), NewProgram);
    // The replaced program is kept beside the new one under the .prev suffix.
    EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu.prev"), "old program");
    EXPECT_EQ(FileSizeByName(Form.PackageFileName()), -1);
    struct stat st{};
    ASSERT_EQ(::stat(Exe().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_FALSE(Dialogs.Texts.empty()); // "Software will be restarted."
}

TEST_F(AutoUpdateTest, AChangedPackageIsNotSwappedIn)
{
    Describe("999.0", Sha256Hex(NewProgram));
    Check();
    // Overwrites the package file after the check with bytes whose hash differs from the published
    // one. InstallUpdate refuses it, and no .prev copy is made.
    Volume.Folder().Write("bin/ZiDEZozizu.upgrade.zip", "tampered");
    EXPECT_FALSE(Form.InstallUpdate());
    EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu"), "old program");
    EXPECT_EQ(FileSizeByName(Volume.Folder() / "bin/ZiDEZozizu.prev"), -1);
}

TEST_F(AutoUpdateTest, UnattendedInstallsOnlyANewerVersion)
{
    Server.SetBody("/u/new.bin", NewProgram);
    // The published version equals the running one, so the unattended update installs nothing.
    Describe(GetExeFileVersion(false), Sha256Hex(NewProgram));
    Form.UpdateUnattended();
    ASSERT_TRUE(RunLoopUntil([&] { return !Form.Checking(); }, 5000));
    EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu"), "old program");

    Describe("999.0", Sha256Hex(NewProgram));
    Form.UpdateUnattended();
    // The first wait returns once an event has been raised. The second lets the form finish before
    // the program file is read back.
    ASSERT_TRUE(RunLoopUntil([&] { return !Events.empty(); }, 5000));
    ASSERT_TRUE(RunLoopUntil([&] { return !Form.Checking(); }, 5000));
    EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu"), NewProgram);
}

// A description whose version was raised over an unchanged package: the package is the
// running program, so it is neither fetched nor swapped in, and the memo says why.
TEST_F(AutoUpdateTest, ThePackageOfTheRunningProgramIsNotInstalledAgain)
{
    // The package is byte for byte the running program, so its hash matches the published SHA256.
    Server.SetBody("/u/new.bin", "old program");
    Describe("999.0", Sha256Hex("old program"));
    Form.UpdateUnattended();
    ASSERT_TRUE(RunLoopUntil([&] { return !Form.Checking(); }, 5000));
    // Only the two description requests appear: /u/new.bin is never fetched.
    EXPECT_EQ(Server.Paths, (std::vector<std::string>{"/down", "/u/desc.txt"}));
    const std::string why = "the package of version 999.0 is the program running now (SHA256 " +
                            Sha256Hex("old program") + "), which reports version " + GetExeFileVersion(false) +
                            "; it is not installed again";
    const std::vector<std::string>& lines = Form.FrameMemoChanges.Lines();
    ASSERT_GE(lines.size(), 2u);
    // Memo lines carry a time before " | ". The second-to-last line reports the newer version, and
    // the last line gives the reason.
    EXPECT_TRUE(lines.end()[-2].ends_with(" | Version 999.0 is published, newer than " + GetExeFileVersion(false)))
        << lines.end()[-2];
    EXPECT_TRUE(lines.back().ends_with(" | Not downloaded: " + why)) << lines.back();
    EXPECT_TRUE(Form.ButtonCheckForUpdatesEnabled);

    // Nor is a package of those bytes already downloaded.
    Volume.Folder().Write("bin/ZiDEZozizu.upgrade.zip", "old program");
    EXPECT_FALSE(Form.InstallUpdate());
    EXPECT_TRUE(Form.FrameMemoChanges.Lines().back().ends_with(" | Not installed: " + why));
    EXPECT_EQ(FileSizeByName(Volume.Folder() / "bin/ZiDEZozizu.prev"), -1);
    EXPECT_TRUE(Events.empty());
}

// What the update sites send reaches the memo and its echo cut: a long reason phrase, a
// 3 MB change line; a 3 MB download address is no description.
TEST_F(AutoUpdateTest, WhatTheSitesSendIsShownCut)
{
    // 3,000,000 characters, used both as a change line and inside a download address.
    const std::string huge(3'000'000, 'r');
    // Far past every bound of a text, within the HTTP client's bound of a head line (a status
    // line of megabytes is refused there, before any text of it is kept).
    const std::string reason(60'000, 'r');
    // Serving and reading megabytes can take far longer than the helper's default of 5 seconds.
    constexpr int kTimeoutMs = 60'000;
    struct TCase {
        const char* What;
        std::function<void()> Serve;
        std::string Said; // the memo's last line begins with it (after the time)
    } cases[] = {
        {"reason phrase",
         [&] { Server.Set("/u/desc.txt", TTestResponse{.Status = 404, .Reason = reason}); },
         "No update description from " + Server.Url("/u/desc.txt") + ": 404 rrr"},
        {"change line", [&] { Describe("999.0", "", "<Changes>\r\n" + huge + "\r\n</Changes>\r\n"); },
         std::string(kMaxOutsideText, 'r') + "... (" + std::to_string(huge.size() - kMaxOutsideText) +
             " more characters)"},
        {"download address",
         [&] {
             Server.SetBody("/u/desc.txt", "[INFO]\r\nVersion=999.0\r\nDownloadPath=http://" + huge + "\r\n");
         },
         "The update description cannot be read: " + Form.DescriptionFileName() +
             ": its DownloadPath is 3000007 characters long, more than 300: http://rrr"},
    };
    // Describe("1.0", "") resets the addresses file and the served description before each case
    // replaces what it needs.
    for (const TCase& c : cases) {
        Describe("1.0", "");
        c.Serve();
        // With echo on, memo lines also go to stderr. Each echoed line is checked to be cut just
        // as the memo line is.
        TFrameMemo::SetEcho(true);
        testing::internal::CaptureStderr();
        Check(kTimeoutMs);
        const std::string echo = testing::internal::GetCapturedStderr();
        TFrameMemo::SetEcho(false);
        const std::string& last = Form.FrameMemoChanges.Lines().back();
        EXPECT_NE(last.find(c.Said), std::string::npos) << c.What << ": " << last.substr(0, 200);
        EXPECT_NE(last.find(" more characters)"), std::string::npos) << c.What;
        // The margin of 50 leaves room for the time prefix and the " more characters)" note on top
        // of kMaxLineText.
        EXPECT_LT(last.size(), kMaxLineText + 50) << c.What;
        std::istringstream lines(echo);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LT(line.size(), kMaxLineText + 100) << c.What;
    }
    // The refused download address is not kept as the published one.
    EXPECT_TRUE(Form.Published.DownloadPath.empty());
}

TEST_F(AutoUpdateTest, ADescriptionPastItsBoundIsRefusedUnread)
{
    // One byte over the description bound.
    const std::string flood(TFormAutoUpdate::kMaxDescriptionBytes + 1, 'x');
    for (const int64_t declared : {int64_t{-1}, int64_t{-2}}) { // with its length, and without
        Describe("999.0", "");
        Server.Set("/u/desc.txt", TTestResponse{.Body = flood, .DeclaredLength = declared});
        Check();
        // In both cases the body is refused while it is read, so no description file is saved.
        ASSERT_FALSE(Form.FrameMemoChanges.Lines().empty()) << declared;
        const std::string& last = Form.FrameMemoChanges.Lines().back();
        EXPECT_NE(last.find("No update description from " + Server.Url("/u/desc.txt") + ": The body"),
                  std::string::npos)
            << declared << ": " << last;
        EXPECT_EQ(FileSizeByName(Form.DescriptionFileName()), -1) << declared;
    }
    // The package is not held to it.
    const std::string package(TFormAutoUpdate::kMaxDescriptionBytes + 1, 'p');
    Describe("999.0", Sha256Hex(package));
    Server.SetBody("/u/new.bin", package);
    Check();
    Form.ButtonDownloadUpdateClick();
    ASSERT_TRUE(RunLoopUntil([&] { return !Events.empty() && Events.back() == "autoupdate/restart"; }, 10000));
}

// A pipe at the update's own files is refused, never waited on: the addresses file gives
// the built-in addresses with a line, a description that cannot be read is no description.
TEST_F(AutoUpdateTest, APipeAtTheUpdatesFilesIsNeverWaitedOn)
{
    // Places named pipes where the settings and description files belong. Opening one for reading
    // would block, so the test ends by asserting that neither pipe was ever opened.
    TTestPipe settings(Form.SettingsFileName());
    TTestPipe description(Form.DescriptionFileName());
    ASSERT_TRUE(settings.Made() && description.Made());
    // Captures the error log while Init runs, so the single entry written for the settings pipe
    // can be compared.
    const TCapturedErrorLog errorLog;
    Form.Init(false);
    // A settings file that is a pipe is treated like a missing one: the built-in address is used.
    EXPECT_EQ(Form.UpgradeURL, "http://localhost/product_update/ZiDEZozizu.upgrade.txt");
    EXPECT_TRUE(Form.FrameMemoChanges.Lines().back().ends_with(
        " | " + Form.SettingsFileName() + ": a named pipe, not a regular file; the built-in addresses are used"))
        << Form.FrameMemoChanges.Lines().back();
    EXPECT_EQ(errorLog.Entries, std::vector<std::string>{Form.Name + "|Error|" +
                                                         ExtractFileName(Form.SettingsFileName()) +
                                                         ": a named pipe, not a regular file; in " +
                                                         ExtractFilePath(Form.SettingsFileName())});
    TUpdateDescription d;
    std::string error;
    // Reads the description pipe directly and expects an error naming it, not a wait.
    EXPECT_FALSE(ReadUpdateDescription(Form.DescriptionFileName(), d, error));
    EXPECT_EQ(error, Form.DescriptionFileName() + ": a named pipe, not a regular file");
    EXPECT_FALSE(settings.Opened());
    EXPECT_FALSE(description.Opened());
}

// The previous version needs the old files: when they are not restored it is not installed.
TEST_F(AutoUpdateTest, APreviousVersionIsInstalledOnlyOverRestoredOldFiles)
{
    Server.SetBody("/u/new.bin", NewProgram);
    // 0.9 is older than the running program, so the previous-version caption is shown and
    // installing it depends on restoring the old files.
    Describe("0.9", Sha256Hex(NewProgram)); // a version that needs the old files
    Check();
    ASSERT_EQ(Form.ButtonDownloadUpdateCaption, TFormAutoUpdate::kPrevious);
    // Kept so the test can check that a refused restore leaves the addresses file unchanged.
    const std::string addresses = Volume.Folder().Read("bin/ZiDEZozizu.upgrade.ini");
    const std::string backup = Volume.Folder() / "VarnholtSoftware/Backup/Backup_OldExtnFiles.zip";
    // Creates the backup folder itself, so in the first pass only the archive is missing.
    Volume.Folder().Write("VarnholtSoftware/Backup/.keep", "");
    // Answers yes to the restore question, so each refusal comes from the archive and not from the
    // dialog.
    Dialogs.Answer = TModalResult::mrYes;

    // Missing, or refused whole for the update addresses it holds.
    for (const bool present : {false, true}) {
        if (present) {
            ASSERT_TRUE(MakeTestZip(backup, {{"bin/PersonalDetails_Reg.sdc", "old settings"},
                                             {"bin/ZiDEZozizu.upgrade.ini", "[INFO]\r\nUpgradeURL=elsewhere\r\n"}}));
        }
        Server.Paths.clear();
        Form.ButtonDownloadUpdateClick();
        // The refusal happens within the click itself: no check is running and no request reaches
        // the server.
        EXPECT_FALSE(Form.Checking()) << present;
        EXPECT_TRUE(Form.FrameMemoChanges.Lines().back().ends_with(
            " | The old files were not restored: the previous version is not installed"))
            << Form.FrameMemoChanges.Lines().back();
        EXPECT_TRUE(Server.Paths.empty()) << present;
        EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu.upgrade.ini"), addresses) << present;
        EXPECT_EQ(FileSizeByName(Volume.Folder() / "bin/PersonalDetails_Reg.sdc"), -1) << present;
        EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu"), "old program") << present;
        EXPECT_TRUE(Events.empty()) << present;
        EXPECT_TRUE(Form.ButtonDownloadUpdateEnabled && Form.ButtonCheckForUpdatesEnabled) << present;
    }

    // Restored: the previous version follows.
    ASSERT_TRUE(MakeTestZip(backup, {{"bin/PersonalDetails_Reg.sdc", "old settings"}}));
    Form.ButtonDownloadUpdateClick();
    ASSERT_TRUE(RunLoopUntil([&] { return !Events.empty() && Events.back() == "autoupdate/restart"; }, 5000));
    EXPECT_EQ(Volume.Folder().Read("bin/PersonalDetails_Reg.sdc"), "old settings");
    EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu"), NewProgram);
}

} // namespace
