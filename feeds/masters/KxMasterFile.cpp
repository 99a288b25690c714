#include "feeds/masters/KxMasterFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"

std::string MasterFileName(const std::string& folder, std::string_view segment)
{
    std::string name = folder;
    name += "Vy";
    name += segment;
    name += "ScripsV3.dat";
    return name;
}

TMasterRead ReadFixedRecords(const std::string& fileName, size_t recordSize,
                             const std::function<void(const uint8_t* record)>& onRecord)
{
    TMasterRead result;
    // A pipe or a device in the masters folder is refused, never waited on.
    std::string error;
    const int fd = OpenFileToRead(fileName, error);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fd >= 0 ? ::fdopen(fd, "rb") : nullptr, &std::fclose);
    if (!file) {
        if (fd >= 0) {
            error = fileName + ": " + std::strerror(errno);
            ::close(fd);
        }
        result.Error = "Cannot open file " + error;
        return result;
    }
    result.Opened = true;

    constexpr size_t kRecordsPerRead = 1024;
    std::vector<uint8_t> buffer(recordSize * kRecordsPerRead);
    size_t held = 0;
    for (;;) {
        const size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, file.get());
        held += got;
        const size_t whole = held / recordSize;
        for (size_t i = 0; i < whole; ++i)
            onRecord(buffer.data() + i * recordSize);
        result.Records += static_cast<int32_t>(whole);
        const size_t rest = held - whole * recordSize;
        std::memmove(buffer.data(), buffer.data() + whole * recordSize, rest);
        held = rest;
        if (got == 0 || std::feof(file.get()) || std::ferror(file.get()))
            break;
    }
    if (std::ferror(file.get())) {
        result.ReadFailed = true;
        result.Error = Format("Read error in %s after %d records", fileName.c_str(), result.Records);
        return result;
    }
    if (held > 0) {
        result.FragmentBytes = static_cast<int32_t>(held);
        result.Error = Format("%s: %d bytes after the last whole record not read", fileName.c_str(),
                              result.FragmentBytes);
    }
    return result;
}

