// The day's tables as files: the day table, the trades and the OHLC rows, with their index
// files, copied from one folder into another, as an operator keeps a copy and restores it.
#pragma once

#include <filesystem>
#include <string>

inline void CopyDayTables(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::filesystem::create_directories(to);
    for (const auto& e : std::filesystem::directory_iterator(from)) {
        const std::string name = e.path().filename().string();
        for (const char* table : {"RTData.", "TradesV3.", "OHLCV6."})
            if (name.rfind(table, 0) == 0)
                std::filesystem::copy_file(e.path(), to / name, std::filesystem::copy_options::overwrite_existing);
    }
}
