// The libzip archive reader over archives the test builds.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/qt/LibZipArchive.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/foundation/KxTestPipe.h"
#include "tests/platform_qt/KxTestZip.h"

namespace {

struct LibZipTest : testing::Test {
    LibZipTest() { InstallLibZipOpener(); }
    ~LibZipTest() override { SetZipOpener(nullptr); }
    TTestFolder Folder;
};

TEST_F(LibZipTest, ListsAndExtractsEntries)
{
    const std::string zip = Folder / "a.zip";
    ASSERT_TRUE(MakeTestZip(zip, {{"dir/"}, {"dir/one.dat", std::string(70'000, 'q')}, {"ln", "target", true}}));
    std::string error;
    auto archive = OpenZipArchive(zip, error);
    ASSERT_TRUE(archive) << error;
    const auto& e = archive->Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_TRUE(e[0].Directory);
    EXPECT_EQ(e[1].Name, "dir/one.dat");
    EXPECT_EQ(e[1].Size, 70'000u);
    EXPECT_FALSE(e[1].Link);
    EXPECT_TRUE(e[2].Link);
    ASSERT_TRUE(archive->Extract(1, Folder / "out.dat", error)) << error;
    EXPECT_EQ(Folder.Read("out.dat"), std::string(70'000, 'q'));
}

TEST_F(LibZipTest, DamageAndWhatIsNotAFileAreReported)
{
    std::string error;
    EXPECT_FALSE(OpenZipArchive(Folder / "none.zip", error));
    Folder.Write("junk.zip", "not a zip at all");
    EXPECT_FALSE(OpenZipArchive(Folder / "junk.zip", error));
    EXPECT_FALSE(error.empty());
    // A pipe at the archive's name is refused, never waited on.
    TTestPipe pipe(Folder / "pipe.zip");
    ASSERT_TRUE(pipe.Made());
    EXPECT_FALSE(OpenZipArchive(Folder / "pipe.zip", error));
    EXPECT_EQ(error, Folder / "pipe.zip" + ": a named pipe, not a regular file");
    EXPECT_FALSE(pipe.Opened());

    // A stored entry whose bytes were changed fails its checksum.
    const std::string zip = Folder / "b.zip";
    const std::string payload(4096, 'A');
    ASSERT_TRUE(MakeTestZip(zip, {{"p.dat", payload}}));
    std::string bytes = Folder.Read("b.zip");
    const size_t at = bytes.find("AAAA");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] = 'B';
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
    auto archive = OpenZipArchive(zip, error);
    ASSERT_TRUE(archive) << error; // the central directory is whole; the entry is not
    EXPECT_FALSE(archive->Extract(0, Folder / "p.out", error));
}

TEST_F(LibZipTest, AnEntryIsNeverWrittenPastItsStoredSize)
{
    // The headers say 100 bytes; the deflated data holds a MiB, which libzip hands out whole.
    const std::string zip = Folder / "lie.zip";
    ASSERT_TRUE(MakeTestZip(zip, {{.Name = "p.dat", .Zeros = 1 << 20}}));
    std::string bytes = Folder.Read("lie.zip");
    const size_t central = bytes.find(std::string("PK\1\2", 4));
    ASSERT_NE(central, std::string::npos);
    const uint32_t declared = 100;
    std::memcpy(&bytes[22], &declared, 4);           // local header
    std::memcpy(&bytes[central + 24], &declared, 4); // central directory
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;

    std::string error;
    auto archive = OpenZipArchive(zip, error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->Entries()[0].Size, 100u);
    EXPECT_FALSE(archive->Extract(0, Folder / "p.out", error));
    EXPECT_LE(FileSizeByName(Folder / "p.out"), 100);
}

} // namespace
