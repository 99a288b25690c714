// Whole writes to a file descriptor, for the files the system keeps itself.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes all n bytes at the offset, going on after short writes and interruptions.
// False with errno set when the file takes no more (a write of nothing counts as EIO).
bool WriteAllAt(int fd, const void* data, size_t n, uint64_t offset);
