#include "tools/KxSimMasters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "foundation/KxUtilsDir.h"

namespace {

template <int N>
void SetShort(TShortStr<N>& s, std::string_view text)
{
    s.Len = static_cast<uint8_t>(std::min<size_t>(text.size(), N));
    std::memcpy(s.Chars, text.data(), s.Len);
}

bool WriteBytes(const std::string& fileName, const void* data, size_t n, int trailingBytes)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    if (n > 0 && std::fwrite(data, 1, n, file.get()) != n)
        return false;
    for (int i = 0; i < trailingBytes; ++i)
        std::fputc(0x5A, file.get());
    // What stayed in the stream's buffer is written by the close.
    return !std::ferror(file.get()) && std::fclose(file.release()) == 0;
}

} // namespace

TScripV3Record SimMasterRecord(int32_t scripNo, int32_t token, std::string_view symbol, std::string_view series,
                               int32_t indexClass, int32_t groupKey, int32_t qtyFactor)
{
    TScripV3Record r;
    std::memset(&r, 0, sizeof r);
    r.ScripNo = scripNo;
    SetShort(r.Symbol, symbol);
    SetShort(r.Series, series);
    r.IndexClass = indexClass;
    r.GroupKey = groupKey;
    r.ExchToken = token;
    r.QtyFactor = qtyFactor;
    return r;
}

bool WriteMasterFile(const std::string& fileName, const std::vector<TScripV3Record>& records, int trailingBytes)
{
    return WriteBytes(fileName, records.data(), records.size() * sizeof(TScripV3Record), trailingBytes);
}

bool WriteCNFFile(const std::string& fileName, const std::vector<TCNFRecord>& records)
{
    return WriteBytes(fileName, records.data(), records.size() * sizeof(TCNFRecord), 0);
}

bool WriteVolumeMaster(std::string_view segment, const std::vector<TScripV3Record>& records, int trailingBytes)
{
    const std::string folder = VolumePath(GetDataRootFolder() + "\\masters\\");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return WriteMasterFile(MasterFileName(folder, segment), records, trailingBytes);
}
