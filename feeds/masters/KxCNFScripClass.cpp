#include "feeds/masters/KxCNFScripClass.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"

namespace {

// A failure with the numeric code the error text carries (0 when it has none).
struct TLoadFailure : std::runtime_error {
    TLoadFailure(const std::string& message, int code) : std::runtime_error(message), Code(code) {}
    int Code;
};

} // namespace

void TCNFScripClassV1::SaveToFile(const std::string& fileName) const
{
    const std::filesystem::path path(fileName);
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::string error;
    if (!WriteWholeFile(fileName, {reinterpret_cast<const char*>(FRecords.data()), FRecords.size() * sizeof(TCNFRecord)},
                        error))
        throw TLoadFailure("Cannot create file " + error, errno);
}

void TCNFScripClassV1::LoadFromFile(const std::string& fileName)
{
    try {
        std::error_code ec;
        if (!std::filesystem::exists(fileName, ec))
            SaveToFile(fileName);
        FRecords.clear();
        const TMasterRead read = ReadFixedRecords(fileName, sizeof(TCNFRecord), [this](const uint8_t* p) {
            if (FRecords.size() == FRecords.capacity()) {
                const size_t capacity = FRecords.empty() ? 64 : FRecords.capacity() * 2;
                try {
                    FRecords.reserve(capacity);
                } catch (const std::bad_alloc& e) {
                    throw TLoadFailure(Format("Error in setting length to %zu, %s, 0", capacity, e.what()), 0);
                }
            }
            TCNFRecord r;
            std::memcpy(&r, p, sizeof r);
            FRecords.push_back(r);
        });
        if (!read.Opened || read.ReadFailed)
            throw TLoadFailure(read.Error, 0);
        LastError = read.Error;
    } catch (const TLoadFailure& e) {
        LastError = Format("Error in Loading File %s, %s, %d", fileName.c_str(), e.what(), e.Code);
        throw std::runtime_error(LastError);
    } catch (const std::exception& e) {
        LastError = Format("Error in Loading File %s, %s, 0", fileName.c_str(), e.what());
        throw std::runtime_error(LastError);
    }
}

void TCNFScripClassV1::Sort()
{
    std::stable_sort(FRecords.begin(), FRecords.end(),
                     [](const TCNFRecord& a, const TCNFRecord& b) { return a.GroupKey < b.GroupKey; });
}

bool TCNFScripClassV1::GetRecord(int32_t groupKey, TCNFRecord& out) const
{
    const auto it = std::lower_bound(FRecords.begin(), FRecords.end(), groupKey,
                                     [](const TCNFRecord& r, int32_t k) { return r.GroupKey < k; });
    if (it == FRecords.end() || it->GroupKey != groupKey)
        return false;
    out = *it;
    return true;
}
