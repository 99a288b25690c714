// Extraction onto the drive's root: what is written, and what is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/tools/KxZipUtils.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxUtilsDir.h"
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

TEST_F(ZipUtilsTest, ExtractsBelowTheRootAndReplacesOnlyInTheAllowedFolder)
{
    Volume.Folder().Write("Harnel7/Masters/old.dat", "old");
    const std::string zip = Zip("m.ZIP", {{"Harnel7/Masters/"}, {"Harnel7\\Masters\\old.dat", "new"},
                                          {"Harnel7/Masters/Sub/n.dat", "n"}, {"Harnel7/Import/fresh.txt", "f"}});
    ASSERT_TRUE(UnzipToDriveRoot(zip, &Memo, Masters));
    EXPECT_EQ(Volume.Folder().Read("Harnel7/Masters/old.dat"), "new");
    EXPECT_EQ(Volume.Folder().Read("Harnel7/Masters/Sub/n.dat"), "n");
    EXPECT_EQ(Volume.Folder().Read("Harnel7/Import/fresh.txt"), "f"); // new files may be made
    EXPECT_EQ(Memo.Lines().front(), "unzipping ... m.ZIP");

    // Replacing a file outside the masters folder refuses the whole archive.
    Volume.Folder().Write("bin/ZiDEZozizu", "program");
    const std::string over = Zip("over.zip", {{"Harnel7/Masters/x.dat", "x"}, {"bin/ZiDEZozizu", "evil"}});
    EXPECT_FALSE(UnzipToDriveRoot(over, &Memo, Masters));
    EXPECT_EQ(Volume.Folder().Read("bin/ZiDEZozizu"), "program");
    EXPECT_EQ(FileSizeByName(Volume.Folder() / "Harnel7/Masters/x.dat"), -1);

    // Not a zip: false, and the memo is untouched.
    const size_t lines = Memo.Lines().size();
    EXPECT_FALSE(UnzipToDriveRoot(Volume.Folder() / "m.rar", &Memo, Masters));
    EXPECT_EQ(Memo.Lines().size(), lines);
}

TEST_F(ZipUtilsTest, ZipSlipLinksAndDamageWriteNothing)
{
    TTestFolder outside;
    for (const auto& entries : std::vector<std::vector<TTestZipEntry>>{
             {{"ok.dat", "1"}, {"../../" + ExtractFileName(outside.Path()) + "/pwned", "x"}},
             {{"ok.dat", "1"}, {"/tmp/pwned", "x"}},
             {{"ok.dat", "1"}, {"link", "/etc", true}}}) {
        const std::string zip = Zip("slip.zip", entries);
        EXPECT_FALSE(UnzipToDriveRoot(zip, &Memo, Masters));
        EXPECT_EQ(FileSizeByName(Volume.Folder() / "ok.dat"), -1);
    }
    EXPECT_EQ(FileSizeByName(outside / "pwned"), -1);

    // A folder that is a link out of the root, on the way to a file or a folder to make.
    std::filesystem::create_directory_symlink(outside.Path(), Volume.Folder() / "Linked");
    for (const char* name : {"Linked/new.dat", "Linked/sub/new.dat", "Linked/sub/"}) {
        EXPECT_FALSE(UnzipToDriveRoot(Zip("l.zip", {{"ok.dat", "1"}, {name, "x"}}), &Memo, "")) << name;
        EXPECT_EQ(FileSizeByName(Volume.Folder() / "ok.dat"), -1) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside.Path()));
}

} // namespace
