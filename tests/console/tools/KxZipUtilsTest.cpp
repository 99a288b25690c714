// Extraction onto the drive's root: what is written, and what is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "console/tools/KxZipUtils.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"
#include "tests/console/tools/KxToolsFixture.h"
#include "tests/platform_qt/KxTestZip.h"

namespace {

struct ZipUtilsTest : testing::Test, TToolsFixture {
    std::string Zip(const std::string& name, const std::vector<TTestZipEntry>& entries)
    {
        const std::string path = Volume.Folder() / name;
        EXPECT_TRUE(MakeTestZip(path, entries));
        return path;
    }
    std::string Masters = "\\Harnel7\\Masters";
    TFrameMemo Memo;
};

TEST_F(ZipUtilsTest, EntryNames)
{
    std::vector<std::string> parts;
    EXPECT_TRUE(ZipEntryParts("Harnel7\\Masters/./a.dat", parts));
    EXPECT_EQ(parts, (std::vector<std::string>{"Harnel7", "Masters", "a.dat"}));
    for (const char* bad : {"/etc/passwd", "\\x", "C:\\x", "a/../../x", "..", "a/\x01", "", "./"})
        EXPECT_FALSE(ZipEntryParts(bad, parts)) << bad;
}

TEST_F(ZipUtilsTest, AMastersArchiveWritesOnlyBelowTheMastersFolder)
{
    Volume.Folder().Write("Harnel7/Masters/old.dat", "old");
    const std::string zip = Zip("m.ZIP", {{"Harnel7/"}, {"Harnel7/Masters/"}, {"harnel7\\masters\\old.dat", "new"},
                                          {"Harnel7/Masters/Sub/n.dat", "n"}});
    ASSERT_EQ(TUnzipResult::Done, UnzipToDriveRoot(zip, &Memo, Masters));
    EXPECT_EQ(Volume.Folder().Read("Harnel7/Masters/old.dat"), "new");
    EXPECT_EQ(Volume.Folder().Read("Harnel7/Masters/Sub/n.dat"), "n");
    EXPECT_EQ(Memo.Lines().front(), "unzipping ... m.ZIP");

    // Anything outside refuses the whole archive: nothing is written, nothing made.
    Volume.Folder().Write("bin/ZiDEZozizu", "program");
    for (const char* outside : {"bin/ZiDEZozizu.upgrade.ini", "bin/ZiDEZozizu", "Harnel7/Import/fresh.txt",
                                "Harnel7/Other/", "Harnel7/Masters2/x.dat"}) {
        EXPECT_EQ(TUnzipResult::Refused,
                  UnzipToDriveRoot(Zip("out.zip", {{"Harnel7/Masters/x.dat", "x"}, {outside, "evil"}}), &Memo, Masters))
            << outside;
        EXPECT_EQ(FileSizeByName(Volume.Folder() / "Harnel7/Masters/x.dat"), -1) << outside;
    }
    EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu"), "program");
    for (const char* never : {"bin/ZiDEZozizu.upgrade.ini", "Harnel7/Import", "Harnel7/Other", "Harnel7/Masters2"})
        EXPECT_FALSE(std::filesystem::exists(Volume.Folder() / never)) << never;

    // Not a zip: false, and the memo is untouched.
    const size_t lines = Memo.Lines().size();
    EXPECT_EQ(TUnzipResult::Refused, UnzipToDriveRoot(Volume.Folder() / "m.rar", &Memo, Masters));
    EXPECT_EQ(Memo.Lines().size(), lines);
}

// An entry's name is the archive maker's text: its refusal says it cut, on one line.
TEST_F(ZipUtilsTest, ALongEntryNameIsSaidCut)
{
    const std::string name = "Harnel7/Other/" + std::string(60'000, 'x') + ".dat";
    EXPECT_EQ(TUnzipResult::Refused, UnzipToDriveRoot(Zip("long.zip", {{name, "x"}}), &Memo, Masters));
    EXPECT_TRUE(Memo.Lines().back().starts_with("Refused entry: " + CutOutsideText(name) + " lies outside "))
        << Memo.Lines().back().substr(0, 400);
    EXPECT_LT(Memo.Lines().back().size(), kMaxOutsideText + 200);

    // A line break in a name forges no log line.
    EXPECT_EQ(TUnzipResult::Refused, UnzipToDriveRoot(Zip("nl.zip", {{"a\nRefused nothing", "x"}}), &Memo, Masters));
    EXPECT_EQ(Memo.Lines().back(), "Refused entry: a Refused nothing");
}

TEST_F(ZipUtilsTest, EverySpellingOfTheMastersFolderIsTheMastersFolder)
{
    Volume.Folder().Write("Harnel7/Masters/a.dat", "old a");
    Volume.Folder().Write("Harnel7/masters/b.dat", "old b");
    ASSERT_EQ(TUnzipResult::Done, UnzipToDriveRoot(Zip("m.zip", {{"Harnel7/Masters/a.dat", "new a"},
                                                                 {"Harnel7/Masters/b.dat", "new b"},
                                                                 {"HARNEL7/MASTERS/c.dat", "c"}}),
                                                   &Memo, Masters));
    EXPECT_EQ(Volume.Folder().Read("Harnel7/Masters/a.dat"), "new a");
    EXPECT_EQ(Volume.Folder().Read("Harnel7/masters/b.dat"), "new b");
    EXPECT_EQ(FileSizeByName(VolumePath("\\Harnel7\\Masters\\c.dat")), 1);

    // A spelling that is a link out of the volume is no way out, though it holds the file.
    TTestFolder outside;
    outside.Write("evil.dat", "old");
    std::filesystem::create_directory_symlink(outside.Path(), Volume.Folder() / "Harnel7/mASTERS");
    for (const char* name : {"Harnel7/Masters/evil.dat", "Harnel7/mASTERS/evil.dat", "Harnel7/mastersX/evil.dat"})
        EXPECT_EQ(TUnzipResult::Refused,
                  UnzipToDriveRoot(Zip("e.zip", {{"Harnel7/Masters/a.dat", "x"}, {name, "x"}}), &Memo, Masters))
            << name;
    EXPECT_EQ(outside.Read("evil.dat"), "old");
    EXPECT_EQ(Volume.Folder().Read("Harnel7/Masters/a.dat"), "new a");
}

TEST_F(ZipUtilsTest, TheRestoreWritesBelowTheRootButNeverTheUpdateAddresses)
{
    Volume.Folder().Write("bin/PersonalDetails_Reg.sdc", "new settings");
    ASSERT_EQ(TUnzipResult::Done, UnzipToDriveRoot(Zip("b.zip", {{"bin/PersonalDetails_Reg.sdc", "old settings"},
                                               {"VarnholtSoftware/Data/x.ini", "x"}}),
                                 &Memo, ""));
    EXPECT_EQ(Volume.Folder().Read("bin/PersonalDetails_Reg.sdc"), "old settings");
    EXPECT_EQ(Volume.Folder().Read("VarnholtSoftware/Data/x.ini"), "x");

    // Made afresh or replaced, in any letter case, as a file or a folder.
    for (const bool exists : {false, true}) {
        if (exists)
            Volume.Folder().Write("bin/ZiDEZozizu.upgrade.ini", "[INFO]");
        for (const char* name :
             {"bin/ZiDEZozizu.upgrade.ini", "BIN\\zidezozizu.UPGRADE.INI", "bin/ZiDEZozizu.upgrade.ini/"}) {
            EXPECT_EQ(TUnzipResult::Refused,
                      UnzipToDriveRoot(Zip("u.zip", {{"bin/a.txt", "a"}, {name, "[INFO]\r\nUpgradeURL=x"}}), &Memo, ""))
                << name;
            EXPECT_EQ(FileSizeByName(Volume.Folder() / "bin/a.txt"), -1) << name;
        }
    }
    EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu.upgrade.ini"), "[INFO]");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Volume.Folder() / "bin"))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"PersonalDetails_Reg.sdc", "ZiDEZozizu.upgrade.ini"}));
}

TEST_F(ZipUtilsTest, MoreThanAnArchiveMayHoldIsRefusedBeforeAnythingIsWritten)
{
    const uint64_t entryCap = kMaxZipEntryBytes;
    const uint64_t under = kMaxZipArchiveBytes / 5 + 1; // five of them pass the archive's cap
    ASSERT_LE(under, entryCap);
    struct Case {
        std::vector<TTestZipEntry> Entries;
        std::string Said;
    };
    for (const Case& c : std::vector<Case>{
             {{{"Harnel7/Masters/ok.dat", "1"}, {.Name = "Harnel7/Masters/bomb.dat", .Zeros = entryCap + 1}},
              "Refused entry: Harnel7/Masters/bomb.dat of 67108865 bytes: an entry may hold 67108864"},
             // The archive's total is named, not the entry where it passed the cap.
             {{{"Harnel7/Masters/ok.dat", "1"},
               {.Name = "Harnel7/Masters/1.dat", .Zeros = under},
               {.Name = "Harnel7/Masters/2.dat", .Zeros = under},
               {.Name = "Harnel7/Masters/3.dat", .Zeros = under},
               {.Name = "Harnel7/Masters/4.dat", .Zeros = under},
               {.Name = "Harnel7/Masters/5.dat", .Zeros = under},
               {"Harnel7/Masters/last.dat", "22"}},
              "Refused archive: its entries hold " + std::to_string(3 + 5 * under) + " bytes, more than 268435456"}}) {
        const std::string zip = Zip("bomb.zip", c.Entries);
        EXPECT_LT(FileSizeByName(zip), 2 << 20);
        EXPECT_EQ(TUnzipResult::Refused, UnzipToDriveRoot(zip, &Memo, Masters));
        EXPECT_EQ(Memo.Lines().back(), c.Said);
        EXPECT_TRUE(std::filesystem::is_empty(Volume.Folder() / "Harnel7/Masters"));
    }
}

TEST_F(ZipUtilsTest, ZipSlipLinksAndDamageWriteNothing)
{
    TTestFolder outside;
    for (const auto& entries : std::vector<std::vector<TTestZipEntry>>{
             {{"ok.dat", "1"}, {"../../" + ExtractFileName(outside.Path()) + "/pwned", "x"}},
             {{"ok.dat", "1"}, {"/tmp/pwned", "x"}},
             {{"ok.dat", "1"}, {"link", "/etc", true}}}) {
        const std::string zip = Zip("slip.zip", entries);
        EXPECT_EQ(TUnzipResult::Refused, UnzipToDriveRoot(zip, &Memo, ""));
        EXPECT_EQ(FileSizeByName(Volume.Folder() / "ok.dat"), -1);
    }
    EXPECT_EQ(FileSizeByName(outside / "pwned"), -1);

    // A folder that is a link out of the root, on the way to a file or a folder to make.
    std::filesystem::create_directory_symlink(outside.Path(), Volume.Folder() / "Linked");
    for (const char* name : {"Linked/new.dat", "Linked/sub/new.dat", "Linked/sub/"}) {
        EXPECT_EQ(TUnzipResult::Refused, UnzipToDriveRoot(Zip("l.zip", {{"ok.dat", "1"}, {name, "x"}}), &Memo, ""))
            << name;
        EXPECT_EQ(FileSizeByName(Volume.Folder() / "ok.dat"), -1) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside.Path()));
}

// What another copy or another try may mend is a failure, not a refusal.
TEST_F(ZipUtilsTest, DamageAndFailedWritesFailWhereTheRulesRefuse)
{
    Volume.Folder().Write("Harnel7/Masters/a.dat", "old");
    const std::string whole = Volume.Folder().Read(Zip("w.zip", {{"Harnel7/Masters/a.dat", "payload-payload"}}));
    std::string damaged = whole;
    damaged[damaged.find("payload-payload") + 3] ^= 0x20;
    // A file that cannot be written (a file stands where its folder goes) stops the
    // extraction before the next entry.
    Volume.Folder().Write("Harnel7/Masters/sub", "a file where the folder goes");
    const std::string blocked =
        Volume.Folder().Read(Zip("b.zip", {{"Harnel7/Masters/sub/b.dat", "b"}, {"Harnel7/Masters/a.dat", "new"}}));
    for (const auto& [what, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"cut short", whole.substr(0, whole.size() / 2)}, {"checksum", damaged}, {"cannot write", blocked}}) {
        Volume.Folder().Write("x.zip", bytes);
        EXPECT_EQ(TUnzipResult::Failed, UnzipToDriveRoot(Volume.Folder() / "x.zip", &Memo, Masters)) << what;
        EXPECT_EQ(Volume.Folder().Read("Harnel7/Masters/a.dat"), "old") << what;
    }
    EXPECT_EQ(TUnzipResult::Failed, UnzipToDriveRoot(Volume.Folder() / "missing.zip", &Memo, Masters));
}

// What someone planted in the masters folder is never written through: links and a pipe at the
// names the files were once written under beside their targets stay as they were, and so does
// what they point at, while each master file becomes a file of its own; a link at a master's
// own name refuses the archive, naming it.
TEST_F(ZipUtilsTest, NothingPlantedInTheMastersFolderIsWrittenThrough)
{
    TTestFolder outside;
    outside.Write("victim", "outside");
    Volume.Folder().Write("Harnel7/Masters/a.dat", "old");
    const std::string folder = Volume.Folder() / "Harnel7/Masters/";
    std::filesystem::create_symlink(outside / "victim", folder + "a.dat.kxpart");
    std::filesystem::create_symlink(outside / "absent", folder + "b.dat.kxpart");
    ASSERT_EQ(::mkfifo((folder + "c.dat.kxpart").c_str(), 0666), 0);
    ASSERT_EQ(TUnzipResult::Done,
              UnzipToDriveRoot(Zip("m.zip", {{"Harnel7/Masters/a.dat", "new"}, {"Harnel7/Masters/b.dat", "b"},
                                             {"Harnel7/Masters/c.dat", "c"}}),
                               &Memo, Masters));
    for (const auto& [name, bytes] : {std::pair{"a.dat", "new"}, std::pair{"b.dat", "b"}, std::pair{"c.dat", "c"}}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder + name))) << name;
        EXPECT_EQ(Volume.Folder().Read(std::string("Harnel7/Masters/") + name), bytes) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "a.dat.kxpart"));
    EXPECT_TRUE(std::filesystem::is_fifo(folder + "c.dat.kxpart"));

    std::filesystem::create_symlink(outside / "victim", folder + "d.dat");
    EXPECT_EQ(TUnzipResult::Refused, UnzipToDriveRoot(Zip("d.zip", {{"Harnel7/Masters/d.dat", "evil"}}), &Memo, Masters));
    EXPECT_EQ(Memo.Lines().back(), "Refused entry: Harnel7/Masters/d.dat would replace what is not a file");
    EXPECT_EQ(outside.Read("victim"), "outside");
    EXPECT_FALSE(std::filesystem::exists(outside / "absent"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 7) << "no file left beside them";
}

} // namespace
