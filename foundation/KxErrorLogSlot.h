// The error log's entry for the components below the console, which cannot name it: the
// program plants the error log's LogError here; without one (tests, tools) an entry goes
// nowhere.
#pragma once

#include <functional>
#include <string>

using TErrorLogEntry =
    std::function<void(const std::string& section, const std::string& type, const std::string& message)>;

// Empty: entries go nowhere (the start state).
void SetErrorLogSlot(TErrorLogEntry entry);
void ToErrorLog(const std::string& section, const std::string& type, const std::string& message);
// A file refused or unreadable, as an error: an entry's message holds 100 characters, so the
// file's own name and the reason come before its folder ("<lead> <name>: <reason>; in <folder>").
void FileErrorToErrorLog(const std::string& section, const std::string& lead, const std::string& fileName,
                         const std::string& reason);
