#include "foundation/KxCachedIniFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "KxTestFolder.h"

namespace {

struct CachedIniFile : testing::Test {
    CachedIniFile() { Cache.SetFileName(Dir / "s.ini"); }
    std::string Value(const char* key) { return Cache.Read().ReadString("S", key, "none"); }
    // Rewrites the file where it stands, its modification time put back as it was: only the
    // change time can tell, and within one tick of the file system's clock it does not.
    void EditInPlace(const std::string& text)
    {
        struct stat st {};
        ASSERT_EQ(::stat((Dir / "s.ini").c_str(), &st), 0);
        Dir.Write("s.ini", text);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, (Dir / "s.ini").c_str(), times, 0), 0);
    }

    TTestFolder Dir;
    TCachedIniFile Cache;
};

} // namespace

// Whoever changes the file, the next read sees it: another writer's new file, an editor's
// change of size, a missing file made, and a rewrite of the same size in the same tick.
TEST_F(CachedIniFile, EveryChangeOfTheFileIsSeen)
{
    EXPECT_EQ(Value("k"), "none");
    Dir.Write("s.ini", "[S]\nk=1\n");
    EXPECT_EQ(Value("k"), "1");
    TIniFile(Dir / "s.ini").WriteString("S", "k", "2"); // replaced: another inode
    EXPECT_EQ(Value("k"), "2");
    Dir.Write("s.ini", "[S]\nk=33\n");
    EXPECT_EQ(Value("k"), "33");
    // Each rewrite follows a read at once, as another process may: many chances for both to
    // fall in one tick (where the file system gives a change after a look a finer time of
    // its own, they never do).
    for (int i = 0; i < 20; ++i) {
        const std::string a = std::to_string(10 + i), b = std::to_string(50 + i);
        EditInPlace("[S]\nk=" + a + "\n");
        ASSERT_EQ(Value("k"), a);
        EditInPlace("[S]\nk=" + b + "\n");
        ASSERT_EQ(Value("k"), b) << "rewrite " << i;
    }
    std::filesystem::remove(Dir / "s.ini");
    EXPECT_EQ(Value("k"), "none");
}

// On a file system whose clock ticks in seconds, another writer's same-size edit that moves
// lines, its modification time put back, leaves every stamp as it was: the value rewritten
// in place goes where its line now stands, and every other setting stays.
TEST_F(CachedIniFile, AnInPlaceWriteNeverLandsWhereItsLineMoved)
{
    Cache.WholeSecondStamps = true;
    std::vector<std::string> lines = {"IgnoreSameLTP=0", "CSeqNo.=100", "Name=abcdef"};
    const auto text = [&] { return "[S]\n" + lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n"; };
    Dir.Write("s.ini", text());
    Cache.WriteStringInPlace("S", "CSeqNo.", "101"); // saved whole, then kept open
    Cache.WriteStringInPlace("S", "CSeqNo.", "102");
    const auto setSeqNo = [&](const std::string& v) {
        for (std::string& line : lines)
            if (line.starts_with("CSeqNo."))
                line = "CSeqNo.=" + v;
    };
    setSeqNo("102");
    for (int i = 0; i < 12; ++i) {
        std::rotate(lines.begin(), lines.begin() + 1 + i % 2, lines.end());
        EditInPlace(text());
        const std::string seqNo = std::to_string(200 + i);
        Cache.WriteStringInPlace("S", "CSeqNo.", seqNo);
        setSeqNo(seqNo);
        EXPECT_EQ(Dir.Read("s.ini"), text()) << "edit " << i;
        EXPECT_EQ(Value("CSeqNo."), seqNo);
        EXPECT_EQ(Value("IgnoreSameLTP"), "0");
    }
}

// Its own writes keep it true, also a value rewritten in place; a write that fails leaves
// nothing behind that the file does not hold.
TEST_F(CachedIniFile, WritesKeepItTrue)
{
    Cache.WriteString("S", "k", "1");
    Cache.WriteStrings("S", {{"a", "x"}, {"b", "y"}});
    EXPECT_EQ(Dir.Read("s.ini"), "[S]\nk=1\na=x\nb=y\n");
    EXPECT_EQ(Value("b"), "y");
    Cache.WriteStringInPlace("S", "k", "7");
    Cache.WriteStringInPlace("S", "k", "8");
    EXPECT_EQ(Dir.Read("s.ini"), "[S]\nk=8\na=x\nb=y\n");
    EXPECT_EQ(Value("k"), "8");
    // Edited between two in-place writes: the edit stays, the value lands.
    EditInPlace("[S]\nk=8\na=z\nb=y\n");
    Cache.WriteStringInPlace("S", "k", "9");
    EXPECT_EQ(Dir.Read("s.ini"), "[S]\nk=9\na=z\nb=y\n");

    // Its folder taken away: the write fails, and the value it did not save is not read.
    std::filesystem::remove_all(Dir.Path());
    EXPECT_THROW(Cache.WriteString("S", "k", "10"), EIniFileError);
    EXPECT_EQ(Value("k"), "none");
    std::filesystem::create_directories(Dir.Path());
}
