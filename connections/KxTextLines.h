// Plain text files of lines, as the address lists keep them.
#pragma once

#include <string>
#include <vector>

// The lines of the file, LF or CR LF; false with errno set and the reason ("<name>: why")
// when the file cannot be read (lines then hold what was read up to the failure). A pipe or
// a device at the name is refused, never waited on.
bool ReadTextLines(const std::string& fileName, std::vector<std::string>& lines, std::string& error);
// One CR LF line per item, through a temporary file and a rename (ReplaceFile); false with
// the reason when it fails.
bool WriteTextLines(const std::string& fileName, const std::vector<std::string>& lines, std::string& error);
