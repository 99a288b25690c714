// A fresh folder for one test, removed with everything in it afterwards; it can also stand
// for the volume and hold the executable, so no test touches the real home.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/KxUtilsDir.h"

class TTestFolder {
public:
    TTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxtest.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        FPath = std::filesystem::canonical(pattern).string();
    }
    ~TTestFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTestFolder(const TTestFolder&) = delete;
    TTestFolder& operator=(const TTestFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

    void Write(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream(*this / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(*this / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string FPath;
};

// The volume at a test folder and the executable at a name below it, both restored after.
class TTestVolume {
public:
    explicit TTestVolume(const std::string& exeBelowVolume = "bin/ZiDEZozizu")
    {
        SetVolumeFolder(FFolder.Path());
        SetExeFileName(FFolder / exeBelowVolume);
        std::filesystem::create_directories(std::filesystem::path(FFolder / exeBelowVolume).parent_path());
    }
    ~TTestVolume()
    {
        SetVolumeFolder("");
        SetExeFileName("");
    }
    const TTestFolder& Folder() const { return FFolder; }

private:
    TTestFolder FFolder;
};
