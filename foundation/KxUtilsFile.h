// Whole reads and writes at an offset of a file descriptor, and whole files, for the files
// the system keeps itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Reads n bytes at the offset, going on after short reads and interruptions. Returns the
// count read, fewer than n only where the file ends, or -1 with errno set.
ssize_t ReadAllAt(int fd, void* data, size_t n, uint64_t offset);

// Writes all n bytes at the offset, going on after short writes and interruptions.
// False with errno set when the file takes no more (a write of nothing counts as EIO).
bool WriteAllAt(int fd, const void* data, size_t n, uint64_t offset);

// Writes the bytes to a temporary file beside the target, syncs it when asked and renames it
// over the target, keeping the target's permissions. The rename is atomic either way: a
// reader or a crash sees the old file or the new one, never a torn one. False with errno
// set when it failed; the target is then as it was.
bool ReplaceFile(const std::string& fileName, const void* data, size_t n, bool sync);
// ReplaceFile without a sync, the failure as "file: reason".
bool WriteWholeFile(const std::string& fileName, const std::string& bytes, std::string& error);
// The whole file; false with the reason (and errno) when it cannot be read.
bool ReadWholeFile(const std::string& fileName, std::string& bytes, std::string& error);
