// The fuzz targets' assertion: a broken invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Where a target keeps the files it works on: in memory when the system offers it, as
// the disk's own work (journal, write-back at each rename) would slow every run.
inline std::string TempFolder()
{
    std::error_code ec;
    return std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path().string();
}
