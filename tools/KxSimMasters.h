// Symbol master files as the masters download brings them, for the simulator and the tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "feeds/masters/KxMasterFile.h"

// A master record; the short strings are cut to their room.
TScripV3Record SimMasterRecord(int32_t scripNo, int32_t token, std::string_view symbol, std::string_view series,
                               int32_t indexClass = 2, int32_t groupKey = 0, int32_t qtyFactor = 1);

// Writes the records, and extra trailing bytes when asked; false when the file cannot be written.
bool WriteMasterFile(const std::string& fileName, const std::vector<TScripV3Record>& records, int trailingBytes = 0);
bool WriteCNFFile(const std::string& fileName, const std::vector<TCNFRecord>& records);
// Writes "Vy" + segment + "ScripsV3.dat" into the data root's masters folder on the volume,
// making the folders.
bool WriteVolumeMaster(std::string_view segment, const std::vector<TScripV3Record>& records, int trailingBytes = 0);
