#include "foundation/KxUtilsRegistry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "KxScopedEnv.h"
#include "KxTestFolder.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxRegistryFile.h"
#include "foundation/KxUtilsDate.h"
#include "platform/Clock.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    ~SettingsTest() override
    {
        // Leave the process outside conversion mode for the next test.
        TIniFile(ConversionFileName()).WriteBool(kApplicationTitle, "Conversion", true);
        CheckSettingsConversion();
    }
    // A run after the migration was recorded.
    void StartConvertedRun()
    {
        TIniFile(ConversionFileName()).WriteBool(kApplicationTitle, "Conversion", true);
        CheckSettingsConversion();
    }
    std::string Settings() const { return FVolume.Folder().Read("bin/PersonalDetails_Reg.sdc"); }

    TTestVolume FVolume;
};

} // namespace

TEST_F(SettingsTest, FileBesideTheExecutable)
{
    StartConvertedRun();
    EXPECT_EQ(SettingsFileName(), FVolume.Folder() / "bin/PersonalDetails_Reg.sdc");
    EXPECT_EQ(ConversionFileName(), FVolume.Folder() / "bin/Conversion.dat");

    EXPECT_EQ(ReadUserInt("Missing", 12), 12);
    EXPECT_EQ(ReadUserString("Missing", "dflt"), "dflt");
    EXPECT_FALSE(std::filesystem::exists(SettingsFileName())); // reads write nothing

    WriteUserInt("C:-VOVoderoMain-BeepOnAlert", 1);
    WriteUserString("TCPServer1-Name", "Main Server");
    WriteUserInt("TCPServer1-Port", 8000);
    EXPECT_EQ(Settings(), "[MUSR]\nC:-VOVoderoMain-BeepOnAlert=1\nTCPServer1-Port=8000\n\n"
                          "[MUSRS]\nTCPServer1-Name=Main Server\n");
    EXPECT_EQ(ReadUserInt("c:-vovoderomain-beeponalert", 0), 1);
    EXPECT_EQ(ReadUserString("TCPSERVER1-NAME", ""), "Main Server");
    // Integers and strings are apart.
    EXPECT_EQ(ReadUserString("TCPServer1-Port", "none"), "none");

    // The broadcast number's frequent write lands in the same file and section.
    WriteUserIntInPlace("CSeqNo.", 5000);
    EXPECT_EQ(ReadUserInt("CSeqNo.", 0), 5000);
    EXPECT_EQ(ReadUserInt("TCPServer1-Port", 0), 8000);
}

TEST_F(SettingsTest, TheBroadcastNumberIsRewrittenInPlaceWhileTheFileIsTheOneItWroteLast)
{
    StartConvertedRun();
    const auto inode = [] {
        struct stat st {};
        EXPECT_EQ(::stat(SettingsFileName().c_str(), &st), 0);
        return st.st_ino;
    };
    WriteUserInt("First", 1);
    WriteUserIntInPlace("CSeqNo.", 884000001);
    const ino_t written = inode();
    WriteUserIntInPlace("CSeqNo.", 884000002);
    EXPECT_EQ(inode(), written) << "the digits changed where they stand";
    EXPECT_EQ(Settings(), "[MUSR]\nFirst=1\nCSeqNo.=884000002\n");

    // Another setting replaces the file, an editor changes it in place, the number grows a
    // digit: each time the file is written whole and the number's place found again.
    WriteUserInt("Second", 2);
    WriteUserIntInPlace("CSeqNo.", 884000003);
    EXPECT_EQ(Settings(), "[MUSR]\nFirst=1\nCSeqNo.=884000003\nSecond=2\n");
    {
        // Truncated and written anew: the same file, its value one byte further on.
        std::ofstream edit(SettingsFileName());
        edit << "[MUSR]\nFirst=11\nCSeqNo.=884000003\nSecond=2\n";
    }
    WriteUserIntInPlace("CSeqNo.", 884000004);
    EXPECT_EQ(Settings(), "[MUSR]\nFirst=11\nCSeqNo.=884000004\nSecond=2\n");
    WriteUserIntInPlace("CSeqNo.", 1000000000);
    WriteUserIntInPlace("CSeqNo.", 1000000001);
    EXPECT_EQ(Settings(), "[MUSR]\nFirst=11\nCSeqNo.=1000000001\nSecond=2\n");
    EXPECT_EQ(ReadUserInt("CSeqNo.", 0), 1000000001);
}

TEST_F(SettingsTest, FirstRunCopiesFromTheRegistry)
{
    RegistryWriteValue(TRegistryRoot::CurrentUser, kSettingsRegistryKey, "CSeqNo.", "4711");
    RegistryWriteValue(TRegistryRoot::CurrentUser, kSettingsRegistryKey, "Bad", "12abc");
    RegistryWriteValue(TRegistryRoot::LocalMachine, kSettingsRegistryKey, "Topic", "bcast.ticks.");
    // A string under the current user is not a string setting.
    RegistryWriteValue(TRegistryRoot::CurrentUser, kSettingsRegistryKey, "Other", "wrong root");

    CheckSettingsConversion(); // no Conversion.dat yet
    ASSERT_TRUE(SettingsConversionMode());
    EXPECT_EQ(ReadUserInt("CSeqNo.", 0), 4711);
    EXPECT_EQ(ReadUserInt("Bad", 3), 3);
    EXPECT_EQ(ReadUserInt("Unknown", 5), 5);
    EXPECT_EQ(ReadUserString("Topic", ""), "bcast.ticks.");
    EXPECT_EQ(ReadUserString("Other", "d"), "d");
    // Every value read, defaults included, is now in the settings file.
    EXPECT_EQ(Settings(), "[MUSR]\nCSeqNo.=4711\nBad=3\nUnknown=5\n\n[MUSRS]\nTopic=bcast.ticks.\nOther=d\n");

    // What the operator changes during the first run stays.
    WriteUserInt("CSeqNo.", 99);
    WriteUserString("Topic", "lan.ticks.");
    EXPECT_EQ(ReadUserInt("CSeqNo.", 0), 99);
    EXPECT_EQ(ReadUserString("Topic", ""), "lan.ticks.");

    MarkSettingsConverted();
    EXPECT_TRUE(SettingsConversionMode()); // for the rest of this run
    EXPECT_EQ(FVolume.Folder().Read("bin/Conversion.dat"), "[ZiDEZozizu]\nConversion=1\n");

    // The next run reads the file only.
    CheckSettingsConversion();
    EXPECT_FALSE(SettingsConversionMode());
    RegistryWriteValue(TRegistryRoot::CurrentUser, kSettingsRegistryKey, "Later", "8");
    EXPECT_EQ(ReadUserInt("Later", 1), 1);
    EXPECT_EQ(ReadUserInt("CSeqNo.", 0), 99);
}

TEST_F(SettingsTest, ConversionSwitchFile)
{
    // A section of the title, even one saying "not done", is left alone.
    FVolume.Folder().Write("bin/Conversion.dat", "[ZiDEZozizu]\r\nConversion=0\r\n");
    CheckSettingsConversion();
    EXPECT_TRUE(SettingsConversionMode());
    MarkSettingsConverted();
    EXPECT_EQ(FVolume.Folder().Read("bin/Conversion.dat"), "[ZiDEZozizu]\r\nConversion=0\r\n");

    // Without a registry file there is nothing to migrate: the defaults are copied.
    EXPECT_FALSE(std::filesystem::exists(RegistryFileName()));
    EXPECT_EQ(ReadUserString("Name", "x"), "x");
    EXPECT_EQ(Settings(), "[MUSRS]\nName=x\n");
}

TEST_F(SettingsTest, UnwritableFileRaisesCannotFree)
{
    StartConvertedRun();
    // The executable's folder is a file, so no settings file can be made beside it.
    FVolume.Folder().Write("file", "x");
    SetExeFileName(FVolume.Folder() / "file/ZiDEZozizu");
    try {
        WriteUserInt("Key", 1);
        FAIL() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot free " + SettingsFileName() + ": Not a directory");
    }
    EXPECT_EQ(ReadUserInt("Key", 4), 4);
    SetExeFileName(FVolume.Folder() / "bin/ZiDEZozizu");
}

namespace {

// Bytes of a literal, zero bytes included.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// The settings store's first access to a settings file of given bytes, at a fixed time, in a
// process with windows; each Use is a folder (and so a settings file) of its own.
class SettingsFileCheckTest : public SettingsTest {
protected:
    TScopedEnv Windows{"ZIDEZOZIZU_HEADLESS", "0"};
    SettingsFileCheckTest()
    {
        Clock.Set(EncodeDate(2026, 12, 14) + EncodeTime(10, 20, 30, 0));
        SetCurrentClock(&Clock);
        StartConvertedRun();
    }
    ~SettingsFileCheckTest() override
    {
        SetExeFileName(FVolume.Folder() / "bin/ZiDEZozizu");
        SetCurrentClock(nullptr);
    }
    // The executable in the folder, its settings file holding the bytes.
    void Use(const std::string& folder, const std::string& bytes)
    {
        FFolder = folder;
        FVolume.Folder().Write(folder + "/PersonalDetails_Reg.sdc", bytes);
        SetExeFileName(FVolume.Folder() / (folder + "/ZiDEZozizu"));
    }
    std::string Path(const std::string& name) const { return FVolume.Folder() / (FFolder + "/" + name); }
    std::string Read(const std::string& name) const { return FVolume.Folder().Read(FFolder + "/" + name); }
    static constexpr const char* kAside = "PersonalDetails_Reg.sdc.unreadable-261214102030";

    FixedClock Clock;

private:
    std::string FFolder;
};

} // namespace

TEST_F(SettingsFileCheckTest, AFileThatIsNotSettingsIsSetAsideUntouchedBeforeTheFirstWrite)
{
    struct Case { const char* what; std::string bytes; const char* reason; };
    const Case cases[] = {
        {"binary", Bytes("\x7F" "ELF\x02\x01\x01\0\0\0\n[MUSR]\n\x03\0>\0CSeqNo.=1\n\xFF\xFE\x01"),
         "3 of its 4 lines cannot be read"},
        {"empty", "", "it holds no section MUSR or MUSRS"},
        {"text without sections", "port 7005\nfeed on\n", "it holds no section MUSR or MUSRS"},
        {"another INI file", "[Parent-Application]\nFormName-1=FormTCPServer\n", "it holds no section MUSR or MUSRS"},
        {"wide characters", Bytes("\xFF\xFE[\0M\0U\0S\0R\0]\0\r\0\n\0"), "it holds no section MUSR or MUSRS"},
        {"more junk than settings", "[MUSR]\nA=1\n\x01\x02\n\x03\x04\n\x05\x06\n", "3 of its 5 lines cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.what, c.bytes);
        // The first access is a write: the file is aside, whole, before it lands.
        WriteUserInt("CSeqNo.", 7);
        const TSettingsFileCheck& check = CheckSettingsFile();
        EXPECT_EQ(check.State, TSettingsFileCheck::TState::SetAside);
        EXPECT_EQ(check.Reason, c.reason);
        EXPECT_EQ(check.SetAsideName, Path(kAside));
        EXPECT_EQ(Read(kAside), c.bytes);
        EXPECT_EQ(Read("PersonalDetails_Reg.sdc"), "[MUSR]\nCSeqNo.=7\n");
        EXPECT_EQ(ReadUserInt("CSeqNo.", 0), 7);
    }
}

TEST_F(SettingsFileCheckTest, StrayLinesAreSkippedNamedAndKept)
{
    const std::string file = "[MUSR]\nCSeqNo.=4711\nsome junk\n\n; a comment\nPort=7005\n"
                             "[MUSRS]\nFe\x01" "ed=on\nName=Main\n";
    Use("bin2", file);
    EXPECT_EQ(ReadUserInt("CSeqNo.", 0), 4711);
    EXPECT_EQ(ReadUserString("Feed", "off"), "off");
    const TSettingsFileCheck& check = CheckSettingsFile();
    EXPECT_EQ(check.State, TSettingsFileCheck::TState::Read);
    EXPECT_EQ(check.SkippedLines, (std::vector<std::string>{"line 3: some junk", "line 8: Fe\\x01ed=on"}));
    WriteUserString("Name", "Other");
    EXPECT_EQ(Read("PersonalDetails_Reg.sdc"),
              "[MUSR]\nCSeqNo.=4711\nsome junk\n\n; a comment\nPort=7005\n[MUSRS]\nFe\x01" "ed=on\nName=Other\n");

    // A missing file is a first start: nothing is set aside.
    Use("bin3", "");
    std::filesystem::remove(Path("PersonalDetails_Reg.sdc"));
    EXPECT_EQ(ReadUserInt("CSeqNo.", 3), 3);
    EXPECT_EQ(CheckSettingsFile().State, TSettingsFileCheck::TState::Read);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("")), {}), 0);
}

TEST_F(SettingsFileCheckTest, ASetAsideFileIsNeverReplacedAndAFileThatCannotGoAsideIsRefused)
{
    Use("bin4", "junk");
    FVolume.Folder().Write(std::string("bin4/") + kAside, "an earlier one");
    EXPECT_EQ(ReadUserString("Name", "d"), "d");
    EXPECT_EQ(CheckSettingsFile().SetAsideName, Path(kAside) + "-2");
    EXPECT_EQ(Read(std::string(kAside) + "-2"), "junk");
    EXPECT_EQ(Read(kAside), "an earlier one");

    // Every name taken: the file stays where it is, unread and unwritten.
    Use("bin5", "junk");
    FVolume.Folder().Write(std::string("bin5/") + kAside, "");
    for (int n = 2; n <= 9; ++n)
        FVolume.Folder().Write("bin5/" + std::string(kAside) + "-" + std::to_string(n), "");
    EXPECT_EQ(ReadUserInt("junk", 5), 5);
    const TSettingsFileCheck& check = CheckSettingsFile();
    EXPECT_EQ(check.State, TSettingsFileCheck::TState::Refused);
    EXPECT_EQ(check.Reason, "it holds no section MUSR or MUSRS; it cannot be set aside (File exists)");
    EXPECT_THROW(WriteUserInt("Key", 1), EIniFileError);
    EXPECT_THROW(WriteUserIntInPlace("CSeqNo.", 1), EIniFileError);
    EXPECT_THROW(WriteUserString("Key", "v"), EIniFileError);
    EXPECT_EQ(Read("PersonalDetails_Reg.sdc"), "junk");
}

TEST_F(SettingsFileCheckTest, WithoutWindowsAFileThatIsNotSettingsStaysWhereItIsForEveryStart)
{
    const TScopedEnv headless("ZIDEZOZIZU_HEADLESS", "1");
    // Each Use stands for one start; the second finds what the first left.
    for (const char* start : {"first", "second"}) {
        SCOPED_TRACE(start);
        Use("headless", "junk");
        EXPECT_EQ(ReadUserInt("CSeqNo.", 5), 5);
        const TSettingsFileCheck& check = CheckSettingsFile();
        EXPECT_EQ(check.State, TSettingsFileCheck::TState::Refused);
        EXPECT_EQ(check.Reason, "it holds no section MUSR or MUSRS; left as it is");
        try {
            WriteUserInt("CSeqNo.", 7);
            ADD_FAILURE() << "no error";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot free " + check.FileName + ": " + check.Reason);
        }
        EXPECT_EQ(Read("PersonalDetails_Reg.sdc"), "junk");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("")), {}), 1) << "nothing set aside";
        SetExeFileName(FVolume.Folder() / "bin/ZiDEZozizu");
    }
}

// A link to nothing reads as no file at all; the check says what it is.
TEST_F(SettingsFileCheckTest, ADanglingLinkIsSaidAsSuch)
{
    for (const char* headless : {"0", "1"}) {
        SCOPED_TRACE(headless);
        const TScopedEnv env("ZIDEZOZIZU_HEADLESS", headless);
        Use(std::string("link") + headless, "");
        std::filesystem::remove(Path("PersonalDetails_Reg.sdc"));
        std::filesystem::create_symlink(Path("gone.sdc"), Path("PersonalDetails_Reg.sdc"));
        EXPECT_EQ(ReadUserInt("CSeqNo.", 5), 5);
        const TSettingsFileCheck& check = CheckSettingsFile();
        const std::string reason = "it is a dangling link (to " + Path("gone.sdc") + ")";
        if (*headless == '1') {
            EXPECT_EQ(check.State, TSettingsFileCheck::TState::Refused);
            EXPECT_EQ(check.Reason, reason + "; left as it is");
            EXPECT_TRUE(std::filesystem::is_symlink(Path("PersonalDetails_Reg.sdc")));
        } else {
            EXPECT_EQ(check.State, TSettingsFileCheck::TState::SetAside);
            EXPECT_EQ(check.Reason, reason);
            EXPECT_TRUE(std::filesystem::is_symlink(Path(kAside)));
        }
    }
}
