#include "foundation/KxIniFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "KxTestFolder.h"

namespace {

// CR LF and LF lines, a byte-order mark, a line before any section, comments and junk (one
// of binary bytes), duplicate keys and a duplicate section.
const char* const kMessyFile =
    "\xEF\xBB\xBF"
    "orphan=before any section\r\n"
    "[Server]\r\n"
    "one = 10.0.0.1 \r\n"
    "C:-VOVoderoMain-BeepOnAlert=1\r\n"
    "; a comment=not a key\n"
    "this line is junk\n"
    "=no key\n"
    "Empty=\n"
    "bi\x01nary=1\n"
    "ONE=second copy\n"
    "\n"
    "[server]\n"
    "two=from the second copy\n"
    "[ Other ]\n"
    "Port=$1F\n";

} // namespace

TEST(IniFile, ReadsMessyFilesPredictably)
{
    TTestFolder dir;
    dir.Write("a.ini", kMessyFile);
    const TIniFile ini(dir / "a.ini");

    struct Case { const char* section; const char* key; const char* value; };
    const Case cases[] = {
        {"Server", "one", "10.0.0.1"},                        // trimmed, first copy wins
        {"SERVER", "c:-vovoderomain-beeponalert", "1"},        // case-insensitive, ':' and '-' kept
        {"Server", "Empty", ""},                               // present and empty: not the default
        {"Server", "two", "<default>"},                        // the first section of a name wins
        {"Server", "; a comment", "<default>"},
        {"Server", "orphan", "<default>"},
        {"Other", "Port", "$1F"},
        {"Missing", "one", "<default>"},
        {"Server", "bi\x01nary", "<default>"},                // binary bytes are no setting
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.value) << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadInteger("Other", "Port", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Server", "one", -7), -7);
    EXPECT_TRUE(ini.ReadBool("Server", "C:-VOVoderoMain-BeepOnAlert", false));
    EXPECT_TRUE(ini.ReadBool("Server", "nothing", true));

    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Server", "Other"}));
    EXPECT_EQ(ini.ReadSection("server"), (std::vector<std::string>{"one", "C:-VOVoderoMain-BeepOnAlert", "Empty"}));
    const std::vector<std::pair<std::string, std::string>> values{{"Port", "$1F"}};
    EXPECT_EQ(ini.ReadSectionValues("other"), values);
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.ValueExists("Other", "port2"));

    // Three headers and six settings read; the lines that are neither, by their numbers.
    const TIniFile::TLineReport report = ini.LineReport();
    EXPECT_EQ(report.Read, 9u);
    const std::vector<std::pair<uint32_t, std::string>> unread{
        {1, "orphan=before any section"}, {6, "this line is junk"}, {7, "=no key"}, {9, "bi\x01nary=1"}};
    EXPECT_EQ(report.Unread, unread);
    EXPECT_TRUE(ini.ReadError().empty());
}

TEST(IniFile, WritesKeepTheRestOfTheFile)
{
    TTestFolder dir;
    dir.Write("a.ini", "; settings\n[A]\nk1=1\nj\x01unk\n\n[B]\nx=1\n");
    {
        TIniFile ini(dir / "a.ini");
        ini.WriteString("a", "K1", "one");      // kept where it is, original spelling
        ini.WriteInteger("A", "k2", -5);        // after the last key, above the blank line
        ini.WriteBool("C", "on", true);         // a new section at the end
        ini.WriteString("C", "multi", "line\r\n[D]\nx=1"); // cannot add lines
    }
    EXPECT_EQ(dir.Read("a.ini"),
              "; settings\n[A]\nk1=one\nk2=-5\nj\x01unk\n\n[B]\nx=1\n\n[C]\non=1\nmulti=line  [D] x=1\n");
    const TIniFile again(dir / "a.ini");
    EXPECT_EQ(again.ReadInteger("A", "K2", 0), -5);
    EXPECT_FALSE(again.SectionExists("D"));

    // Only the file is left: the temporary copy is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // A write keeps what each line means: the byte-order mark goes back (a second one would
    // be read as the mark), and carriage returns end a line, also the ones a write drops.
    dir.Write("b.ini", "\xEF\xBB\xBF\xEF\xBB\xBF[X]\nk=1\n[A]\r\r\nj=2\r\n");
    TIniFile(dir / "b.ini").WriteString("S", "k", "v");
    EXPECT_EQ(dir.Read("b.ini"), "\xEF\xBB\xBF\xEF\xBB\xBF[X]\nk=1\n[A]\r\nj=2\n\n[S]\nk=v\n");
    const TIniFile b(dir / "b.ini");
    EXPECT_EQ(b.ReadSections(), (std::vector<std::string>{"A", "S"}));
    EXPECT_EQ(b.ReadInteger("A", "j", 0), 2);
}

TEST(IniFile, NewFileAndPermissionsAndUnchangedWrites)
{
    TTestFolder dir;
    TIniFile ini(dir / "new.ini");
    EXPECT_TRUE(ini.ReadSections().empty());
    ini.WriteString("S", "k", "v");
    EXPECT_EQ(dir.Read("new.ini"), "[S]\nk=v\n");

    ASSERT_EQ(::chmod((dir / "new.ini").c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat((dir / "new.ini").c_str(), &before), 0);
    ini.WriteString("s", "K", "v"); // the same value: the file is left alone
    struct stat same {};
    ASSERT_EQ(::stat((dir / "new.ini").c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino);

    ini.WriteString("S", "k", "w");
    struct stat after {};
    ASSERT_EQ(::stat((dir / "new.ini").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// A batch of values is one save (none when nothing changed); its new keys go where single
// writes put them and are found like any other, the last of a name in the batch winning.
TEST(IniFile, ManyValuesInOneSave)
{
    TTestFolder dir;
    dir.Write("a.ini", "[A]\nk1=1\nK1=dup\n; trailing comment\n[B]\nx=1\n");
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat((dir / "a.ini").c_str(), &st), 0);
        return st.st_ino;
    };
    TIniFile ini(dir / "a.ini");
    const ino_t before = inode();
    ini.WriteStrings("a", {{"K1", "1"}, {"x", "1"}});
    EXPECT_NE(inode(), before) << "x is a key of B, not of A: written";
    EXPECT_EQ(dir.Read("a.ini"), "[A]\nk1=1\nK1=dup\nx=1\n; trailing comment\n[B]\nx=1\n");

    const ino_t once = inode();
    ini.WriteStrings("A", {{"k1", "1"}, {"X", "1"}});
    EXPECT_EQ(inode(), once) << "nothing changed, nothing saved";

    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 5000; ++i)
        many.emplace_back("name" + std::to_string(i), std::to_string(i));
    many.emplace_back("NAME7", "last");
    ini.WriteStrings("C", many);
    const TIniFile again(dir / "a.ini");
    EXPECT_EQ(again.ReadString("c", "Name4999", ""), "4999");
    EXPECT_EQ(again.ReadString("C", "name7", ""), "last");
    EXPECT_EQ(again.ReadSection("C").size(), 5000u);
    EXPECT_EQ(again.ReadString("A", "K1", ""), "1") << "the first of a name is the one read";
    EXPECT_EQ(again.Text(), dir.Read("a.ini"));
}

TEST(IniFile, DeleteKeyAndEraseSectionRemoveEveryCopy)
{
    TTestFolder dir;
    dir.Write("a.ini", "[A]\nk=1\nK=2\nj=3\n[B]\nx=1\n[a]\nk=4\n");
    TIniFile ini(dir / "a.ini");
    ini.DeleteKey("a", "k");
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    EXPECT_EQ(dir.Read("a.ini"), "[A]\nj=3\n[B]\nx=1\n[a]\nk=4\n"); // the second [a] is never read
    ini.EraseSection("A");
    EXPECT_EQ(dir.Read("a.ini"), "[B]\nx=1\n");
    EXPECT_EQ(TIniFile(dir / "a.ini").ReadSections(), std::vector<std::string>{"B"});
}

TEST(IniFile, FailedWriteRaisesCannotFreeAndLosesNothing)
{
    TTestFolder dir;
    TIniFile noFolder(dir / "missing/a.ini");
    try {
        noFolder.WriteString("S", "k", "v");
        FAIL() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot free " + (dir / "missing/a.ini") + ": No such file or directory");
    }

    // A name that cannot be read (a folder, a pipe that is never waited on) is never
    // replaced by a write.
    std::filesystem::create_directory(dir / "b.ini");
    ASSERT_EQ(::mkfifo((dir / "c.ini").c_str(), 0666), 0);
    for (const auto& [name, kind] : {std::pair{"b.ini", "a directory"}, std::pair{"c.ini", "a named pipe"}}) {
        TIniFile unreadable(dir / name);
        EXPECT_EQ(unreadable.ReadString("S", "k", "d"), "d");
        EXPECT_EQ(unreadable.ReadError(), std::string(kind) + ", not a regular file");
        try {
            unreadable.WriteString("S", "k", "v");
            ADD_FAILURE() << name << ": no error";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot free " + (dir / name) + ": " + kind + ", not a regular file");
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "b.ini"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "c.ini"));
}
