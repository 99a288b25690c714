#include "foundation/KxUtilsDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "KxTestFolder.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

} // namespace

TEST(UtilsDir, RootsFollowTheExecutablesFirstFolder)
{
    struct Case { const char* exe; const char* dataRoot; const char* appRoot; };
    const Case cases[] = {
        {"Harnel7/Bin/ZiDEZozizu", "\\Harnel7", "\\Harnel7"},
        {"Harnel7/ZiDEZozizu", "\\Harnel7", "\\Harnel7"},
        {"harnel7/Bin/ZiDEZozizu", "\\VarnholtSoftware\\Data", "\\VarnholtSoftware"},
        {"Harnel77/ZiDEZozizu", "\\VarnholtSoftware\\Data", "\\VarnholtSoftware"},
        {"ZiDEZozizu", "\\VarnholtSoftware\\Data", "\\VarnholtSoftware"},
        {"Bin/Harnel7/ZiDEZozizu", "\\VarnholtSoftware\\Data", "\\VarnholtSoftware"},
    };
    for (const Case& c : cases) {
        TTestVolume volume(c.exe);
        EXPECT_EQ(GetDataRootFolder(), c.dataRoot) << c.exe;
        EXPECT_EQ(GetAppRootFolder(), c.appRoot) << c.exe;
    }

    // An executable outside the volume is in no top-level folder of it.
    TTestVolume volume("Harnel7/Bin/ZiDEZozizu");
    TTestFolder elsewhere;
    SetExeFileName(elsewhere / "Harnel7/ZiDEZozizu");
    EXPECT_EQ(GetDataRootFolder(), "\\VarnholtSoftware\\Data");
}

TEST(UtilsDir, ExecutablePlaces)
{
    TTestVolume volume("Harnel7/Bin/ZiDEZozizu");
    const std::string bin = volume.Folder() / "Harnel7/Bin";
    EXPECT_EQ(GetExeFileName(), bin + "/ZiDEZozizu");
    EXPECT_EQ(GetExeDir(), bin);
    EXPECT_EQ(GetExePath(), bin + "/");
    const char* drive = std::getenv("ZIDEZOZIZU_DRIVE");
    EXPECT_EQ(GetExeDrive(), drive && *drive ? drive : "C:");
}

TEST(UtilsDir, VolumePathMapsSystemPaths)
{
    TTestVolume volume;
    const std::string v = volume.Folder().Path();
    struct Case { std::string path, real; };
    const Case cases[] = {
        {"\\VarnholtSoftware\\logs\\261212\\", v + "/VarnholtSoftware/logs/261212/"},
        {"C:\\VarnholtSoftware\\Data\\masters\\x.txt", v + "/VarnholtSoftware/Data/masters/x.txt"},
        {"d:\\a", v + "/a"},
        {"C:", v + "/"},
        {"/real/path\\sub\\", "/real/path/sub/"},
        {"relative\\name.ini", "relative/name.ini"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumePath(c.path), c.real) << c.path;
}

TEST(UtilsDir, PathsBelowTheVolumeIgnoreLetterCase)
{
    TTestVolume volume;
    const TTestFolder& f = volume.Folder();
    const std::string data = f / "VarnholtSoftware/Data";
    f.Write("VarnholtSoftware/Data/masters/VyLastOHLCNFO.Dat", "x");
    struct Case { const char* path; std::string real; };
    const Case cases[] = {
        {"C:\\VarnholtSoftware\\Data\\Masters\\VyLastOHLCNFO.dat", data + "/masters/VyLastOHLCNFO.Dat"},
        {"\\varnholtsoftware\\DATA\\masters\\", data + "/masters/"},
        // What does not exist keeps its spelling, and so does all below it.
        {"\\VarnholtSoftware\\Data\\MASTERS\\New\\x.Dat", data + "/masters/New/x.Dat"},
        {"\\VarnholtSoftware\\Intra\\masters\\", f / "VarnholtSoftware/Intra/masters/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumePath(c.path), c.real) << c.path;

    // The logs of one day lie in one folder, whichever spelling made it first.
    CheckOrMakeFullPath("\\VarnholtSoftware\\logs\\261212\\");
    CheckOrMakeFullPath("\\VarnholtSoftware\\Logs\\261212\\RTLogs\\");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f / "VarnholtSoftware"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Data", "logs"}));
    EXPECT_TRUE(fs::is_directory(f / "VarnholtSoftware/logs/261212/RTLogs"));
}

TEST(UtilsDir, AFolderInTwoSpellingsIsOneFolder)
{
    TTestVolume volume;
    const TTestFolder& f = volume.Folder();
    std::vector<std::string> log;
    SetSpellingsLog([&log](const std::string& line) { log.push_back(line); });
    const std::string v = f.Path() + "/VarnholtSoftware";
    // The masters in "Masters" and an empty "masters" beside; an empty "Intra" beside the
    // "intra" that holds the files; one file in each of "Import" and "import".
    f.Write("VarnholtSoftware/Data/Masters/VyNSEScripsV3.dat", "x");
    std::filesystem::create_directories(f / "VarnholtSoftware/Data/masters");
    f.Write("VarnholtSoftware/Data/intra/N1.dat", "x");
    std::filesystem::create_directories(f / "VarnholtSoftware/Data/Intra");
    f.Write("VarnholtSoftware/Data/Import/a.csv", "x");
    f.Write("VarnholtSoftware/Data/import/b.csv", "x");
    // Logs of earlier days in both spellings.
    std::filesystem::create_directories(f / "VarnholtSoftware/Logs/261211");
    std::filesystem::create_directories(f / "VarnholtSoftware/logs/261212");

    struct Case { const char* path; std::string real; };
    const Case cases[] = {
        {"\\VarnholtSoftware\\Data\\masters\\VyNSEScripsV3.dat", v + "/Data/Masters/VyNSEScripsV3.dat"},
        {"\\VarnholtSoftware\\Data\\masters\\", v + "/Data/Masters/"},
        {"\\VarnholtSoftware\\Data\\Intra\\", v + "/Data/intra/"},
        {"\\VarnholtSoftware\\Data\\Intra\\N2.dat", v + "/Data/intra/N2.dat"},
        {"\\VarnholtSoftware\\Data\\IMPORT\\a.csv", v + "/Data/Import/a.csv"},
        {"\\VarnholtSoftware\\Data\\IMPORT\\b.csv", v + "/Data/import/b.csv"},
        // Held by neither: the first in name order, every time.
        {"\\VarnholtSoftware\\Data\\import\\c.csv", v + "/Data/Import/c.csv"},
        {"\\VarnholtSoftware\\LOGS\\261212\\x.csv", v + "/logs/261212/x.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumePath(c.path), c.real) << c.path;

    // A new day is made once, in one spelling, whichever spelling asks.
    CheckOrMakeFullPath("\\VarnholtSoftware\\logs\\261213\\");
    CheckOrMakeFullPath("\\VarnholtSoftware\\Logs\\261213\\RTLogs\\");
    EXPECT_TRUE(std::filesystem::is_directory(v + "/Logs/261213/RTLogs"));
    EXPECT_FALSE(std::filesystem::exists(v + "/logs/261213"));
    EXPECT_EQ(VolumePath("\\VarnholtSoftware\\logs\\261213\\err.log"), v + "/Logs/261213/err.log");

    // Each folder in two spellings is told once; what was met before a log waits for it.
    std::vector<std::string> expected;
    for (const char* group : {"Data/Import Data/import", "Data/Intra Data/intra", "Data/Masters Data/masters",
                              "Logs logs"}) {
        std::string line = "One folder in several spellings:";
        for (const std::string& name : SplitWords(group))
            line += " " + v + "/" + name;
        expected.push_back(line + " (each path takes the spelling that holds it)");
    }
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, expected);
    SetSpellingsLog(nullptr);
    std::filesystem::create_directories(f / "VarnholtSoftware/Data/ServerData");
    std::filesystem::create_directories(f / "VarnholtSoftware/Data/serverdata");
    VolumePath("\\VarnholtSoftware\\Data\\ServerData\\");
    log.clear();
    SetSpellingsLog([&log](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(log.size(), 1u);
    SetSpellingsLog(nullptr);
}

TEST(UtilsDir, CheckOrMakeFullPathMakesFoldersOnly)
{
    TTestVolume volume;
    const TTestFolder& f = volume.Folder();
    CheckOrMakeFullPath("\\A\\B\\C\\");
    EXPECT_TRUE(fs::is_directory(f / "A/B/C"));
    CheckOrMakeFullPath("C:\\D\\E\\file.txt");
    EXPECT_TRUE(fs::is_directory(f / "D/E"));
    EXPECT_FALSE(fs::exists(f / "D/E/file.txt"));
    CheckOrMakeFullPath(f / "real//twice/");
    EXPECT_TRUE(fs::is_directory(f / "real/twice"));

    // A file in the way ends the walk quietly.
    f.Write("F", "x");
    CheckOrMakeFullPath("\\F\\G\\H\\");
    EXPECT_FALSE(fs::exists(f / "F/G"));
}

TEST(UtilsDir, FileSizeByName)
{
    TTestFolder f;
    f.Write("five", "12345");
    f.Write("empty", "");
    EXPECT_EQ(FileSizeByName(f / "five"), 5);
    EXPECT_EQ(FileSizeByName(f / "empty"), 0);
    EXPECT_EQ(FileSizeByName(f / "missing"), -1);
    EXPECT_EQ(FileSizeByName(f.Path()), -1);

    // Sizes beyond int32 stop at its largest value (a sparse file takes no room).
    { std::ofstream big(f / "big"); }
    fs::resize_file(f / "big", 5'000'000'000ull);
    EXPECT_EQ(FileSizeByName(f / "big"), INT32_MAX);
}

TEST(UtilsDir, FileNameParts)
{
    struct Case { const char* path; const char* name; const char* folder; const char* ext; const char* changed; };
    const Case cases[] = {
        {"/opt/kx/ZiDEZozizu", "ZiDEZozizu", "/opt/kx/", "", "/opt/kx/ZiDEZozizu.Login.ini"},
        {"C:\\Kx\\ZiDEZozizu.exe", "ZiDEZozizu.exe", "C:\\Kx\\", ".exe", "C:\\Kx\\ZiDEZozizu.Login.ini"},
        {"/opt/k.x/ZiDEZozizu", "ZiDEZozizu", "/opt/k.x/", "", "/opt/k.x/ZiDEZozizu.Login.ini"},
        {"/home/u/.hidden", ".hidden", "/home/u/", "", "/home/u/.hidden.Login.ini"},
        {"a.tar.gz", "a.tar.gz", "", ".gz", "a.tar.Login.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(ChangeFileExt(c.path, ".Login.ini"), c.changed) << c.path;
    }
}
