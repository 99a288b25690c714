// Builds zip archives for the tests with libzip: named entries with their bytes (stored, so
// a test can find and damage them), entries of many zero bytes (deflated, so a large entry
// makes a small archive), an entry marked as a symbolic link, and a folder entry.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct TTestZipEntry {
    std::string Name;
    std::string Bytes = {};
    bool Link = false;
    uint64_t Zeros = 0; // in place of Bytes: that many zero bytes
};

inline bool MakeTestZip(const std::string& fileName, const std::vector<TTestZipEntry>& entries)
{
    int error = 0;
    zip_t* z = zip_open(fileName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    // One buffer of zeros serves every such entry until the archive is written.
    uint64_t most = 0;
    for (const TTestZipEntry& e : entries)
        most = std::max(most, e.Zeros);
    const std::string zeros(most, '\0');
    for (const TTestZipEntry& e : entries) {
        zip_int64_t at;
        if (!e.Name.empty() && e.Name.back() == '/') {
            at = zip_dir_add(z, e.Name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* s = e.Zeros ? zip_source_buffer(z, zeros.data(), e.Zeros, 0)
                                      : zip_source_buffer(z, e.Bytes.data(), e.Bytes.size(), 0);
            at = zip_file_add(z, e.Name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (at < 0)
                zip_source_free(s);
            else
                zip_set_file_compression(z, static_cast<zip_uint64_t>(at), e.Zeros ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                         e.Zeros ? 1 : 0);
        }
        if (at < 0) {
            zip_discard(z);
            return false;
        }
        if (e.Link)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(at), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    return zip_close(z) == 0;
}
