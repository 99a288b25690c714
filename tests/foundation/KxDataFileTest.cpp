#include "foundation/KxDataFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "KxTestFolder.h"
#include "foundation/KxUtilsRegistry.h"

namespace {

const TDataFileKeys kKeys{"0123ABCD-4567-89EF-0123-4567A", "abcdefghijKLMNOPQRST5uvwxyzab", 0x11223344};

class DataFileTest : public ::testing::Test {
protected:
    std::string Name(const std::string& n = "grid.GridSetv4") const { return FDir / n; }
    TTestFolder FDir;
};

} // namespace

TEST_F(DataFileTest, ValuesRoundTripInAnyCase)
{
    {
        TDataFile f(Name(), kKeys);
        f.WriteString("Data1col", "rFldName1", "Symbol");
        f.WriteInteger("Data1col", "rWidth1", -120);
        f.WriteBool("Data1col", "rVsbl1", true);
        f.WriteFont("GrdStgs", "Font", {0, 0x00FF00, 2, 10, kFontBold | kFontItalic, "Arial"});
        f.WriteString("GrdStgs", "Empty", "");
    }
    // The file holds scrambled bytes: the text is not in it.
    EXPECT_EQ(FDir.Read("grid.GridSetv4").find("Symbol"), std::string::npos);
    EXPECT_EQ(FDir.Read("grid.GridSetv4").find("Data1col"), std::string::npos);

    TDataFile f(Name(), kKeys);
    EXPECT_EQ(f.ReadString("DATA1COL", "rfldname1", "x"), "Symbol");
    EXPECT_EQ(f.ReadInteger("data1col", "RWIDTH1", 0), -120);
    EXPECT_TRUE(f.ReadBool("Data1col", "rVsbl1", false));
    EXPECT_EQ(f.ReadString("GrdStgs", "Empty", "x"), "");
    TFontData font;
    ASSERT_TRUE(f.ReadFont("grdstgs", "font", font));
    EXPECT_EQ(font, (TFontData{0, 0x00FF00, 2, 10, kFontBold | kFontItalic, "Arial"}));
    ASSERT_TRUE(f.FindRecord("GrdStgs", "Font", false));

    // Missing values give the defaults, and a missing font leaves the font alone.
    EXPECT_EQ(f.ReadString("Data1col", "rFldName2", "none"), "none");
    EXPECT_EQ(f.ReadInteger("Other", "rWidth1", 7), 7);
    EXPECT_TRUE(f.ReadBool("Data1col", "x", true));
    TFontData untouched{1, 5, 1, 9, 0, "Courier"};
    EXPECT_FALSE(f.ReadFont("GrdStgs", "Missing", untouched));
    EXPECT_EQ(untouched.Name, "Courier");
}

TEST_F(DataFileTest, RecordLayout)
{
    TDataFile f(Name(), kKeys);
    f.WriteFont("S", "Arial font", {1, 0, 0, 8, 0, "Arial"});
    f.WriteInteger("S", "Short", 0);
    EXPECT_EQ(FileSizeByName(Name()), 80 + 15 + 80 + 4); // a font named Arial takes 15 bytes

    // Byte 0 of each block stays; the rest is the plain record combined with the key.
    const std::string bytes = FDir.Read("grid.GridSetv4");
    uint8_t header[80];
    std::memcpy(header, bytes.data(), 80);
    TDataFile::Scramble(kKeys.First, header, 80);
    int32_t marker, length;
    std::memcpy(&marker, header, 4);
    std::memcpy(&length, header + 76, 4);
    EXPECT_EQ(marker, kKeys.Marker);
    EXPECT_STREQ(reinterpret_cast<const char*>(header + 4), "S");
    EXPECT_STREQ(reinterpret_cast<const char*>(header + 40), "Arial font");
    EXPECT_EQ(length, 15);
    EXPECT_EQ(static_cast<uint8_t>(bytes[80]), 1); // the value's byte 0, the character set, in clear

    uint8_t block[3] = {1, 2, 3};
    TDataFile::Scramble("", block, 3);
    EXPECT_EQ(block[2], 3);
    TDataFile::Scramble("ab", block, 3);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 2 ^ 'a');
    EXPECT_EQ(block[2], 3 ^ 'b');
}

TEST_F(DataFileTest, ShortValuesGiveDefaults)
{
    TDataFile f(Name(), kKeys);
    const uint8_t two[2] = {1, 2};
    f.WriteData("S", "Int", two, 2);
    f.WriteData("S", "Bool", nullptr, 0);
    f.WriteData("S", "Font", "123456789", 9);
    EXPECT_EQ(f.ReadInteger("S", "Int", 42), 42);
    EXPECT_FALSE(f.ReadBool("S", "Bool", false));
    EXPECT_TRUE(f.ReadBool("S", "Bool", true));
    TFontData font;
    EXPECT_FALSE(f.ReadFont("S", "Font", font));
}

TEST_F(DataFileTest, ReplacingAndSequentialWrites)
{
    TDataFile replacing(Name("r"), kKeys);
    replacing.Sequential = false;
    replacing.WriteInteger("S", "A", 1);
    replacing.WriteInteger("S", "B", 2);
    replacing.WriteInteger("s", "a", 3);
    EXPECT_EQ(FileSizeByName(Name("r")), 2 * 84);
    EXPECT_EQ(replacing.ReadInteger("S", "A", 0), 3);
    EXPECT_EQ(replacing.ReadInteger("S", "B", 0), 2);
    replacing.DeleteRecord("S", "B");
    EXPECT_EQ(FileSizeByName(Name("r")), 84);
    EXPECT_EQ(replacing.ReadInteger("S", "B", -1), -1);
    EXPECT_EQ(replacing.ReadInteger("S", "A", 0), 3);

    TDataFile sequential(Name("s"), kKeys);
    sequential.WriteInteger("S", "A", 1);
    sequential.WriteInteger("S", "A", 2);
    EXPECT_EQ(FileSizeByName(Name("s")), 2 * 84);
    EXPECT_EQ(sequential.ReadInteger("S", "A", 0), 1); // a full lookup finds the first
}

TEST_F(DataFileTest, LookupsResumeFromTheLastHit)
{
    TDataFile f(Name(), kKeys);
    for (int i = 1; i <= 3; ++i)
        f.WriteInteger("S", "V" + std::to_string(i), i);
    f.WriteInteger("T", "Other", 9);

    // Fresh file, sequential: a next-only lookup has no last hit to start from.
    EXPECT_FALSE(f.FindRecord("S", "V1", true));
    EXPECT_TRUE(f.FindRecord("S", "V1", false));
    // In write order each value is the next record.
    EXPECT_TRUE(f.FindRecord("S", "V2", true));
    EXPECT_TRUE(f.FindRecord("S", "V3", true));
    // Next only looks at the next record alone and, sequential, scans no further.
    EXPECT_FALSE(f.FindRecord("S", "V1", true));
    EXPECT_TRUE(f.FindRecord("T", "Other", true));
    // A failed full lookup leaves a sequential reader where it was.
    EXPECT_FALSE(f.FindRecord("S", "Missing", false));
    EXPECT_TRUE(f.FindRecord("S", "V1", false));
    EXPECT_TRUE(f.FindRecord("S", "V2", true));

    // "$test" takes the first record of a section, whatever its name.
    EXPECT_EQ(f.ReadInteger("T", "$test", 0), 9);
    EXPECT_EQ(f.ReadInteger("S", "$TEST", 0), 1);
    EXPECT_EQ(f.ReadInteger("U", "$test", -1), -1);
}

TEST_F(DataFileTest, SecondKeyReadsAndTheKeysSwap)
{
    // A record written with the keys swapped (by a reader that had swapped them).
    {
        TDataFile swapped(Name(), {kKeys.Second, kKeys.First, kKeys.Marker});
        swapped.WriteString("S", "A", "written with the second key");
    }
    {
        TDataFile f(Name(), kKeys);
        EXPECT_FALSE(f.KeysSwapped());
        EXPECT_EQ(f.ReadString("S", "A", ""), "written with the second key");
        EXPECT_TRUE(f.KeysSwapped());
        f.WriteString("S", "B", "then with the key that read the file");
    }
    TDataFile again(Name(), kKeys);
    EXPECT_EQ(again.ReadString("S", "B", ""), "then with the key that read the file");
    EXPECT_TRUE(again.KeysSwapped());
}

TEST_F(DataFileTest, DamagedFilesAreInvalidNotFatal)
{
    TDataFile good(Name("good"), kKeys);
    good.WriteString("S", "A", "value");
    good.WriteString("S", "B", "value");
    const std::string bytes = FDir.Read("good");

    std::mt19937 random(7);
    std::string noise(4000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string oversized = bytes;
    oversized[76] = static_cast<char>(oversized[76] ^ 0x7F); // the first length, far too large

    struct Case { const char* name; std::string bytes; int32_t marker; };
    const Case cases[] = {
        {"random", noise, kKeys.Marker},
        {"cut in the second header", bytes.substr(0, 80 + 6 + 40), kKeys.Marker},
        {"cut in the second value", bytes.substr(0, bytes.size() - 2), kKeys.Marker},
        {"oversized length", oversized, kKeys.Marker},
        {"another program's marker", bytes, 5},
    };
    for (const Case& c : cases) {
        FDir.Write(c.name, c.bytes);
        TDataFile f(Name(c.name), {kKeys.First, kKeys.Second, c.marker});
        try {
            f.ReadString("S", "B", "");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EDataFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid file format. " + Name(c.name)) << c.name;
        }
        // A replacing write looks the old value up first, and so fails before it writes.
        f.Sequential = false;
        EXPECT_THROW(f.WriteInteger("S", "C", 1), EDataFileError) << c.name;
        EXPECT_EQ(FDir.Read(c.name), c.bytes) << c.name;
    }
}

TEST_F(DataFileTest, NoWriteLandsInsideABrokenRecord)
{
    // "A" is whole and found first; "B" claims more bytes than the file holds, so a record
    // appended after it would be read as part of it and never found.
    {
        TDataFile f(Name(), kKeys);
        f.WriteString("S", "A", "kept");
        f.WriteString("S", "B", "value");
    }
    std::string bytes = FDir.Read("grid.GridSetv4");
    const size_t second = 80 + 5;
    int32_t length = 0;
    std::memcpy(&length, bytes.data() + second + 76, 4);
    length ^= 0x0000FF00; // scrambled in place: raises the length far past the end
    std::memcpy(bytes.data() + second + 76, &length, 4);
    FDir.Write("grid.GridSetv4", bytes);

    for (const bool sequential : {true, false}) {
        TDataFile f(Name(), kKeys);
        f.Sequential = sequential;
        EXPECT_EQ(f.ReadString("S", "A", ""), "kept");
        EXPECT_THROW(f.WriteString("S", "A", "new"), EDataFileError) << sequential;
        EXPECT_EQ(FDir.Read("grid.GridSetv4"), bytes) << sequential;
    }
}

TEST_F(DataFileTest, LongNamesAreCutTheSameWayOnBothSides)
{
    TDataFile f(Name(), kKeys);
    const std::string longSection(50, 's');
    const std::string longName = std::string(35, 'n') + "tail";
    f.WriteString(longSection, longName, "v");
    EXPECT_EQ(f.ReadString(longSection, longName, ""), "v");
    EXPECT_EQ(f.ReadString(std::string(35, 's'), std::string(35, 'n'), ""), "v");
}

TEST_F(DataFileTest, KeysComeFromTheSettings)
{
    TTestVolume volume;
    const TDataFileKeys builtIn = DataFileKeysFromSettings();
    EXPECT_EQ(builtIn.First.size(), 29u);
    EXPECT_EQ(builtIn.Second.size(), 29u);
    EXPECT_NE(builtIn.First, builtIn.Second);
    WriteUserString("DataFile-Key1", "site key");
    WriteUserInt("DataFile-RecordMarker", 77);
    const TDataFileKeys site = DataFileKeysFromSettings();
    EXPECT_EQ(site.First, "site key");
    EXPECT_EQ(site.Second, builtIn.Second);
    EXPECT_EQ(site.Marker, 77);
    EXPECT_THROW(TDataFile(FDir / "missing/x.dat"), EDataFileError);
}
