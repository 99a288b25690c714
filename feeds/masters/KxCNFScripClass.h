// TCNFScripClassV1: the spread-group file, the three futures contracts of each group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feeds/masters/KxMasterFile.h"

class TCNFScripClassV1 {
public:
    // Creates the file empty (with its folders) when it is missing, then replaces the
    // records with the file's. Failures throw "Error in Loading File <name>, <message>, <code>",
    // also kept in LastError; a trailing fragment is only noted there.
    void LoadFromFile(const std::string& fileName);
    // Orders the records by group key; equal keys keep their file order.
    void Sort();
    // Copies the record of the group (the first in file order of equal keys); false when absent.
    bool GetRecord(int32_t groupKey, TCNFRecord& out) const;

    int32_t Count() const { return static_cast<int32_t>(FRecords.size()); }
    std::string LastError;

private:
    void SaveToFile(const std::string& fileName) const;

    std::vector<TCNFRecord> FRecords;
};
