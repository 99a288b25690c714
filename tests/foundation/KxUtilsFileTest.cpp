// Whole reads at an offset: the count read tells where the file ended, -1 a failure. Files
// made or opened for writing: nothing planted at their names is ever written through.
#include "foundation/KxUtilsFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/foundation/KxTestFolder.h"
#include "tests/foundation/KxTestPlanted.h"

TEST(UtilsFile, ReadAllAtReadsWhatLiesThereAndStopsWhereTheFileEnds)
{
    TTestFolder folder;
    folder.Write("f", "abcdef");
    const int fd = ::open((folder / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct TCase {
        size_t Want;
        uint64_t At;
        std::string Got;
    };
    for (const TCase& c : {TCase{4, 1, "bcde"}, TCase{10, 3, "def"}, TCase{2, 6, ""}, TCase{0, 0, ""}}) {
        std::string out(c.Want, '\0');
        const ssize_t n = ReadAllAt(fd, out.data(), c.Want, c.At);
        ASSERT_GE(n, 0);
        EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), c.Got) << c.Want << " at " << c.At;
    }
    ::close(fd);
    char byte;
    EXPECT_EQ(ReadAllAt(fd, &byte, 1, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

namespace {

// Nothing outside changed, and the folder holds only what it held.
void ExpectUntouched(const TTestFolder& outside, const TTestFolder& folder, size_t entries)
{
    EXPECT_EQ(outside.Read("victim"), "outside");
    EXPECT_FALSE(std::filesystem::exists(outside / "absent"));
    EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder.Path()), {})), entries);
}

} // namespace

// A new file replaces a regular file whole, keeping its permissions, owner and group, and
// leaves nothing else beside it; anything else at the name is refused with a line that names
// it and says what it is, and nothing is written through it.
TEST(UtilsFile, ANewFileReplacesOnlyARegularFile)
{
    TTestFolder folder;
    folder.Write("t", "old");
    // Root replaces a file another user owns (the operator's settings file); any other
    // process can only keep its own.
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 4321 : ::geteuid();
    const gid_t group = root ? 4322 : ::getegid();
    ASSERT_EQ(::chown((folder / "t").c_str(), owner, group), 0);
    ::chmod((folder / "t").c_str(), 0640);
    std::string error;
    ASSERT_TRUE(WriteWholeFile(folder / "t", "new", error)) << error;
    EXPECT_EQ(folder.Read("t"), "new");
    struct stat st{};
    ASSERT_EQ(::lstat((folder / "t").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    ASSERT_TRUE(WriteWholeFile(folder / "fresh", "", error)) << error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);

    for (const TPlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.Kind);
        TTestFolder here, outside;
        Plant(c.What, here / "t", outside);
        EXPECT_FALSE(WriteWholeFile(here / "t", "evil", error));
        EXPECT_EQ(error, here / "t" + ": " + c.Kind + ", not a regular file");
        EXPECT_FALSE(ReplaceFile(here / "t", "evil", 4, true));
        // A file that was begun and meets the thing at its commit is dropped.
        std::filesystem::remove(here / "t");
        TNewFile file;
        ASSERT_TRUE(file.Create(here / "t", error)) << error;
        Plant(c.What, here / "t", outside);
        EXPECT_FALSE(file.Commit(false, error));
        EXPECT_EQ(error, here / "t" + ": " + c.Kind + ", not a regular file");
        ExpectUntouched(outside, here, 1);
    }
}

// Files written in place or appended to: a regular file opens (made when asked), whatever
// else stands at the name is refused at once, a pipe never waited on; a reader follows links.
TEST(UtilsFile, OpeningInPlaceRefusesWhatIsNotARegularFile)
{
    TTestFolder folder;
    std::string error;
    int fd = OpenRegularFile(folder / "log", O_WRONLY | O_CREAT | O_APPEND, error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(::write(fd, "ab", 2), 2);
    ::close(fd);
    EXPECT_EQ(folder.Read("log"), "ab");

    for (const TPlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.Kind);
        TTestFolder here, outside;
        Plant(c.What, here / "log", outside);
        for (const int flags : {O_RDWR, O_WRONLY | O_CREAT | O_APPEND, O_RDONLY}) {
            EXPECT_EQ(OpenRegularFile(here / "log", flags, error), -1);
            EXPECT_EQ(error, here / "log" + ": " + c.Kind + ", not a regular file");
        }
        EXPECT_EQ(NonFileAt(here / "log"), error);
        const bool readable = c.What == TPlanted::LinkOut;
        fd = OpenFileToRead(here / "log", error);
        EXPECT_EQ(fd >= 0, readable) << error;
        if (fd >= 0)
            ::close(fd);
        ExpectUntouched(outside, here, 1);
    }
    EXPECT_EQ(NonFileAt(folder / "log"), "");
    EXPECT_EQ(NonFileAt(folder / "none"), "");
}
