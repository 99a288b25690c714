// What someone may have put at a name before the program writes there, for the tests of
// every file the program writes: each thing, and how a refusal names it.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/foundation/KxTestFolder.h"

enum class TPlanted { LinkOut, DanglingLink, Pipe, Folder };

struct TPlantedCase {
    TPlanted What;
    const char* Kind; // as the refusal says it
};

inline constexpr TPlantedCase kPlanted[] = {
    {TPlanted::LinkOut, "a symbolic link"},
    {TPlanted::DanglingLink, "a symbolic link"},
    {TPlanted::Pipe, "a named pipe"},
    {TPlanted::Folder, "a directory"},
};

// Plants the thing at name; a link points into outside, at "victim" (which holds "outside")
// or at "absent".
inline void Plant(TPlanted what, const std::string& name, const TTestFolder& outside)
{
    outside.Write("victim", "outside");
    switch (what) {
    case TPlanted::LinkOut: std::filesystem::create_symlink(outside / "victim", name); break;
    case TPlanted::DanglingLink: std::filesystem::create_symlink(outside / "absent", name); break;
    case TPlanted::Pipe: ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); break;
    case TPlanted::Folder: std::filesystem::create_directory(name); break;
    }
}
