// Plain text files of lines, as the address lists keep them.
#pragma once

#include <string>
#include <vector>

// The lines of the file, LF or CR LF; false when the file cannot be read (lines then hold
// what was read up to the failure), with errno set and the reason into *error when given. A
// pipe or a device at the name is refused, never waited on.
bool ReadTextLines(const std::string& fileName, std::vector<std::string>& lines, std::string* error = nullptr);
// One CR LF line per item, through a temporary file and a rename (ReplaceFile); false when
// it fails.
bool WriteTextLines(const std::string& fileName, const std::vector<std::string>& lines);
