// Whole writes to a file descriptor, for the files the system keeps itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes all n bytes at the offset, going on after short writes and interruptions.
// False with errno set when the file takes no more (a write of nothing counts as EIO).
bool WriteAllAt(int fd, const void* data, size_t n, uint64_t offset);

// Creates or empties the file and writes the bytes; false with "file: reason" when it fails.
bool WriteWholeFile(const std::string& fileName, const std::string& bytes, std::string& error);
// The whole file; false with the reason when it cannot be read.
bool ReadWholeFile(const std::string& fileName, std::string& bytes, std::string& error);
