// The daily list of published files and the rules that turn it into the rows of the
// masters download: which lines are masters, which are listed, and which are pre-selected
// because they are newer than the copy fetched before.
//
// A list line: file name, date "yyyy-mm-dd", time, size, folder address, type (fields
// separated by commas, each trimmed). A line that is short, undated, or names a file that is
// not a plain file name is skipped with a reason; the rest of the list still counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/KxUtilsDate.h"

struct TMasterRow {
    int32_t Sel = 0;
    std::string FileName;     // "Master FileName", as the list sends it
    std::string Path;         // the folder address
    std::string DateTime;     // "Date Time": date + " " + time
    std::string PrevDateTime; // "Prev DateTime": the recorded date-time or "-"
    int32_t Size = 0;
};

struct TMastersListRules {
    // The application title: "<title>.DAT.ZIP" is always listed.
    std::string AppTitle;
    // With the allowed list in use, zip and htm files are listed only when it names them.
    bool UseAllowedList = false;
    std::vector<std::string> Allowed;
    // The recorded date-time of a file, "-" when none.
    std::function<std::string(const std::string& upperName)> RecordedDateTime;
};

// The segment codes a listed file's name must carry.
inline constexpr const char* kMasterPrefixList = "NSE,BSE,BFO,BOP,NFO,NOP,NCO,NCF,MCX,MCF,MCE,NCX,BCF,BCO,JwE,ALL,";

// A date-time as the list and the record file write it ("2024-03-15 10:00:00", the time
// possibly with " AM"/" PM"); false when it cannot be read.
bool ParseListDateTime(std::string_view text, TDateTime& value);

// Whether dt is more than 0.0416 of a day (59.9 minutes) later than prev; "-" is older than
// everything. False with ok cleared when dt cannot be read; an unreadable prev counts as
// never fetched.
bool IsNewer(std::string_view dt, std::string_view prev, bool& ok);

// A name that may be saved as it is in a folder: no separators, no "..", no control
// characters, not empty.
bool IsPlainFileName(std::string_view name);

// Appends the listed rows of the list text; each skipped line adds a log line.
void FillMastersList(std::string_view text, const TMastersListRules& rules, std::vector<TMasterRow>& rows,
                     std::vector<std::string>& log);
