// ZipArchive: reading a zip archive's entries and writing one entry's bytes into a file.
// What may be written where is the caller's rule (console/tools/KxZipUtils); this layer
// only reads. The application installs the implementation (platform/qt, over libzip);
// without it no archive opens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TZipEntry {
    std::string Name;     // the stored name, as the archive holds it
    uint64_t Size = 0;    // uncompressed size
    bool Directory = false;
    bool Link = false;    // a symbolic link (Unix attributes)
};

class ZipArchive {
public:
    virtual ~ZipArchive() = default;
    virtual const std::vector<TZipEntry>& Entries() const = 0;
    // Writes entry index into a new file beside fileName (exclusively, following no link),
    // never more than its Size bytes, so what the entries announce bounds what is written,
    // and renames it over fileName once whole. False with the reason, fileName as it was,
    // when the entry cannot be read whole (damage, a wrong size or checksum), a link or other
    // non-file stands at fileName, or the file cannot be written.
    virtual bool Extract(size_t index, const std::string& fileName, std::string& error) = 0;
};

using ZipOpener = std::function<std::unique_ptr<ZipArchive>(const std::string& fileName, std::string& error)>;

namespace detail {
inline ZipOpener& ZipOpenerSlot()
{
    static ZipOpener opener;
    return opener;
}
} // namespace detail

inline void SetZipOpener(ZipOpener opener) { detail::ZipOpenerSlot() = std::move(opener); }

// The archive, or nullptr with the reason.
inline std::unique_ptr<ZipArchive> OpenZipArchive(const std::string& fileName, std::string& error)
{
    auto& opener = detail::ZipOpenerSlot();
    if (!opener) {
        error = "No zip support in this program";
        return nullptr;
    }
    return opener(fileName, error);
}
