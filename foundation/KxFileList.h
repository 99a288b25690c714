// One folder's files, for the operator's file lists (the converter's lists, the file picker).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"

struct TFileEntry {
    std::string Name;    // without folder
    TDateTime Modified;  // last write, local time
    int64_t Size;
};

// The regular files of a real folder, sorted by name. False, with the reason, when the
// folder cannot be read.
bool ListFolderFiles(const std::string& folder, std::vector<TFileEntry>& files, std::string& error);

// Whether the name ends in ext (with its dot) and has something before it.
bool HasExtension(std::string_view name, std::string_view ext, bool ignoreCase);

// The local time of a moment in seconds since 1970-01-01 UTC, on the day scale.
TDateTime UnixTimeToDateTime(int64_t seconds);
