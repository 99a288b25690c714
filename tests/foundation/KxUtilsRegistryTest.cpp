#include "foundation/KxUtilsRegistry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "KxTestFolder.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxRegistryFile.h"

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
    std::filesystem::create_directory(SettingsFileName()); // a folder in the file's place
    try {
        WriteUserInt("Key", 1);
        FAIL() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot free " + SettingsFileName());
    }
    EXPECT_EQ(ReadUserInt("Key", 4), 4);
}
