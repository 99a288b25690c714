#include "store/KxLastOHLCClass.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"

TLastOHLCRecord* TScripwiseSummary::GetRecord(int32_t scrip)
{
    if (FLast && FLast->ScripNo == scrip)
        return FLast;
    const auto at = std::lower_bound(FRecords.begin(), FRecords.end(), scrip,
                                     [](const TLastOHLCRecord* r, int32_t s) { return r->ScripNo < s; });
    if (at != FRecords.end() && (*at)->ScripNo == scrip)
        return FLast = *at;
    TLastOHLCRecord& r = FStorage.emplace_back();
    std::memset(&r, 0, sizeof r);
    r.ScripNo = scrip;
    FRecords.insert(at, &r);
    return FLast = &r;
}

void TScripwiseSummary::UpdateRecord(const TLastOHLCRecord& record)
{
    std::memcpy(GetRecord(record.ScripNo)->Values, record.Values, sizeof record.Values);
}

bool TScripwiseSummary::LoadFromFile(const std::string& fileName, std::string& message)
{
    message = "LastOHLC: Unable to load from " + fileName;
    FMessage = message;
    struct stat st{};
    if (::stat(fileName.c_str(), &st) != 0)
        return false;

    auto fail = [&](const std::string& text) {
        message = text;
        FMessage = text;
        throw std::runtime_error(text);
    };

    std::vector<uint8_t> bytes;
    {
        // A pipe or a device in the masters folder is refused, never waited on.
        std::string error;
        const int fd = OpenFileToRead(fileName, error);
        std::unique_ptr<FILE, int (*)(FILE*)> f(fd >= 0 ? ::fdopen(fd, "rb") : nullptr, &std::fclose);
        if (!f && fd >= 0) {
            error = Format("%s, %s, %d", fileName.c_str(), std::strerror(errno), errno);
            ::close(fd);
        }
        if (!f)
            fail("Error in loading " + error);
        try {
            bytes.resize(static_cast<size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            fail(Format("Error in loading %s, %s, %d", fileName.c_str(), "out of memory", 0));
        }
        if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
            const int code = std::ferror(f.get()) ? errno : 0;
            fail(Format("Error in loading %s, %s, %d", fileName.c_str(),
                        code ? std::strerror(code) : "file shorter than its size", code));
        }
    }

    // Whole records only: a trailing fragment is not a record.
    const size_t n = bytes.size() / sizeof(TLastOHLCRecord);
    const size_t fragment = bytes.size() % sizeof(TLastOHLCRecord);
    size_t done = 0;
    try {
        for (; done < n; ++done) {
            TLastOHLCRecord r;
            std::memcpy(&r, bytes.data() + done * sizeof r, sizeof r);
            UpdateRecord(r);
        }
    } catch (const std::bad_alloc&) {
        fail(Format("Error in reading %s at %zu, %s, %d", fileName.c_str(), done, "out of memory", 0));
    }
    message = Format("LastOHLC: Loaded %zu records from %s", n, fileName.c_str());
    if (fragment)
        AppendFormat(message, " (%zu trailing bytes ignored)", fragment);
    FMessage = message;
    return true;
}
