#include "foundation/KxUtilsFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool WriteAllAt(int fd, const void* data, size_t n, uint64_t offset)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return true;
}

bool WriteWholeFile(const std::string& fileName, const std::string& bytes, std::string& error)
{
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = fileName + ": " + std::strerror(errno);
        return false;
    }
    int err = WriteAllAt(fd, bytes.data(), bytes.size(), 0) ? 0 : errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        error = fileName + ": " + std::strerror(err);
    return err == 0;
}

bool ReadWholeFile(const std::string& fileName, std::string& bytes, std::string& error)
{
    bytes.clear();
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = fileName + ": " + std::strerror(errno);
        return false;
    }
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes.append(buf, static_cast<size_t>(n));
    const int err = n < 0 ? errno : 0;
    ::close(fd);
    if (err != 0)
        error = fileName + ": " + std::strerror(err);
    return err == 0;
}
