#include "foundation/KxDataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr size_t kMaxField = TDataFile::kFieldWidth - 1;

// Built-in keys and marker; the settings may replace them (files then need the same values).
constexpr const char* kDefaultFirstKey = "7E31C0A4-95BD-4F62-A8D3-0C5E9";
constexpr const char* kDefaultSecondKey = "kQzRwMtnVbYhXcPdLfsGjKaWeuHo7";
constexpr int32_t kDefaultMarker = 0x1D5A7C3B;

std::string_view Field(std::string_view text) { return text.substr(0, kMaxField); }

std::string SystemError(const std::string& what, const std::string& fileName)
{
    return what + " \"" + fileName + "\". " + std::strerror(errno);
}

} // namespace

TDataFileKeys DataFileKeysFromSettings()
{
    return {ReadUserString("DataFile-Key1", kDefaultFirstKey), ReadUserString("DataFile-Key2", kDefaultSecondKey),
            ReadUserInt("DataFile-RecordMarker", kDefaultMarker)};
}

TDataFile::TDataFile(std::string fileName) : TDataFile(std::move(fileName), DataFileKeysFromSettings()) {}

TDataFile::TDataFile(std::string fileName, TDataFileKeys keys)
    : FFileName(std::move(fileName)), FCurrentKey(keys.First), FAlternateKey(keys.Second),
      FFirstKey(std::move(keys.First)), FSecondKey(std::move(keys.Second)), FMarker(keys.Marker)
{
    std::string error;
    FHandle = OpenRegularFile(FFileName, O_RDWR | O_CREAT, error);
    if (FHandle < 0)
        throw EDataFileError("Cannot open file " + error);
}

TDataFile::~TDataFile()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

void TDataFile::Scramble(std::string_view key, uint8_t* block, size_t n)
{
    if (key.empty())
        return;
    for (size_t i = 1; i < n; ++i)
        block[i] ^= static_cast<uint8_t>(key[(i - 1) % key.size()]);
}

void TDataFile::InvalidFormat() const { throw EDataFileError("Invalid file format. " + FFileName); }

int64_t TDataFile::FileSize() const
{
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        throw EDataFileError(SystemError("Cannot read file", FFileName));
    return st.st_size;
}

void TDataFile::ReadAt(int64_t pos, void* data, size_t n) const
{
    const ssize_t got = ReadAllAt(FHandle, data, n, static_cast<uint64_t>(pos));
    if (got < 0)
        throw EDataFileError(SystemError("Cannot read file", FFileName));
    if (static_cast<size_t>(got) < n)
        InvalidFormat(); // shortened by someone else while we read
}

void TDataFile::WriteAt(int64_t pos, const void* data, size_t n)
{
    if (!WriteAllAt(FHandle, data, n, static_cast<uint64_t>(pos)))
        throw EDataFileError(SystemError("Cannot write file", FFileName));
}

TDataFile::TRead TDataFile::ReadRawHeader(int64_t pos, int64_t fileSize, TRawHeader& raw) const
{
    if (pos >= fileSize)
        return TRead::End;
    if (fileSize - pos < static_cast<int64_t>(kHeaderSize))
        return TRead::Cut;
    ReadAt(pos, raw, kHeaderSize);
    return TRead::Ok;
}

bool TDataFile::Decode(const TRawHeader& raw, const std::string& key, THeader& h) const
{
    TRawHeader plain;
    std::memcpy(plain, raw, kHeaderSize);
    Scramble(key, plain, kHeaderSize);
    std::memcpy(&h.Marker, plain, 4);
    if (h.Marker != FMarker)
        return false;
    h.Section = CharArrayToString(reinterpret_cast<const char*>(plain + 4), kFieldWidth);
    h.Name = CharArrayToString(reinterpret_cast<const char*>(plain + 4 + kFieldWidth), kFieldWidth);
    std::memcpy(&h.Length, plain + 76, 4);
    return true;
}

bool TDataFile::Matches(const THeader& h, std::string_view section, std::string_view name) const
{
    return SameText(Field(h.Section), Field(section)) && (SameText(name, "$test") || SameText(Field(h.Name), Field(name)));
}

// Reads on from the last hit with the current key only; anything odd ends this step.
bool TDataFile::FindFromLastHit(std::string_view section, std::string_view name, bool nextOnly)
{
    const int64_t size = FileSize();
    int64_t pos = FLastHit;
    TRawHeader raw;
    THeader h;
    while (ReadRawHeader(pos, size, raw) == TRead::Ok && Decode(raw, FCurrentKey, h) && h.Length >= 0 &&
           h.Length <= size - pos - static_cast<int64_t>(kHeaderSize)) {
        const int64_t valuePos = pos + static_cast<int64_t>(kHeaderSize);
        if (Matches(h, section, name)) {
            FValuePos = valuePos;
            FValueLength = h.Length;
            FLastHit = valuePos + h.Length;
            return true;
        }
        if (nextOnly)
            break;
        pos = valuePos + h.Length;
    }
    return false;
}

bool TDataFile::ReadRecord(int64_t pos, int64_t size, THeader& h, bool& alternate) const
{
    TRawHeader raw;
    const TRead r = ReadRawHeader(pos, size, raw);
    if (r == TRead::End)
        return false;
    if (r == TRead::Cut)
        InvalidFormat();
    alternate = !Decode(raw, FCurrentKey, h);
    if (alternate && !Decode(raw, FAlternateKey, h))
        InvalidFormat();
    if (h.Length < 0 || h.Length > size - pos - static_cast<int64_t>(kHeaderSize))
        InvalidFormat();
    return true;
}

bool TDataFile::FullScan(std::string_view section, std::string_view name)
{
    const int64_t size = FileSize();
    THeader h;
    bool alternate = false;
    for (int64_t pos = 0;; pos += static_cast<int64_t>(kHeaderSize) + h.Length) {
        FLastHit = pos;
        if (!ReadRecord(pos, size, h, alternate))
            return false;
        if (alternate)
            std::swap(FCurrentKey, FAlternateKey);
        if (Matches(h, section, name)) {
            FValuePos = pos + static_cast<int64_t>(kHeaderSize);
            FValueLength = h.Length;
            FLastHit = FValuePos + h.Length;
            return true;
        }
    }
}

int64_t TDataFile::CheckedEnd()
{
    const int64_t size = FileSize();
    if (size == FCheckedSize)
        return size;
    THeader h;
    bool alternate = false;
    int64_t pos = 0;
    while (ReadRecord(pos, size, h, alternate))
        pos += static_cast<int64_t>(kHeaderSize) + h.Length;
    FCheckedSize = size;
    return size;
}

bool TDataFile::FindRecord(std::string_view section, std::string_view name, bool nextOnly)
{
    if (FLastHit >= 0 && FindFromLastHit(section, name, nextOnly))
        return true;
    if (Sequential && nextOnly)
        return false;
    const int64_t before = FLastHit;
    if (FullScan(section, name))
        return true;
    // Not found: a sequential reader resumes where it was; otherwise the hit stays at the end.
    if (Sequential)
        FLastHit = before;
    return false;
}

std::string TDataFile::ReadValue()
{
    std::string value(static_cast<size_t>(FValueLength), '\0');
    ReadAt(FValuePos, value.data(), value.size());
    Scramble(FCurrentKey, reinterpret_cast<uint8_t*>(value.data()), value.size());
    return value;
}

std::string TDataFile::ReadString(std::string_view section, std::string_view name, std::string_view def,
                                  bool nextOnly)
{
    if (!FindRecord(section, name, nextOnly))
        return std::string(def);
    const std::string value = ReadValue();
    return CharArrayToString(value.data(), value.size());
}

int32_t TDataFile::ReadInteger(std::string_view section, std::string_view name, int32_t def)
{
    if (!FindRecord(section, name, false))
        return def;
    const std::string value = ReadValue();
    if (value.size() < 4)
        return def;
    int32_t v;
    std::memcpy(&v, value.data(), 4);
    return v;
}

bool TDataFile::ReadBool(std::string_view section, std::string_view name, bool def, bool nextOnly)
{
    if (!FindRecord(section, name, nextOnly))
        return def;
    const std::string value = ReadValue();
    return value.empty() ? def : value[0] != 0;
}

bool TDataFile::ReadFont(std::string_view section, std::string_view name, TFontData& font)
{
    if (!FindRecord(section, name, false))
        return false;
    const std::string v = ReadValue();
    if (v.size() <= 9)
        return false;
    TFontData f;
    f.Charset = static_cast<uint8_t>(v[0]);
    std::memcpy(&f.Color, v.data() + 1, 4);
    f.Pitch = static_cast<uint8_t>(v[5]);
    std::memcpy(&f.Size, v.data() + 6, 2);
    f.Style = static_cast<uint8_t>(v[8]);
    f.Name = CharArrayToString(v.data() + 9, v.size() - 9);
    font = std::move(f);
    return true;
}

int32_t TDataFile::WriteData(std::string_view section, std::string_view name, const void* data, int32_t n)
{
    if (n < 0)
        n = 0;
    // A broken file fails before anything in it changes.
    CheckedEnd();
    if (!Sequential)
        DeleteRecord(section, name);
    std::vector<uint8_t> record(kHeaderSize + static_cast<size_t>(n), 0);
    std::memcpy(record.data(), &FMarker, 4);
    const std::string_view s = Field(section);
    const std::string_view nm = Field(name);
    std::memcpy(record.data() + 4, s.data(), s.size());
    std::memcpy(record.data() + 4 + kFieldWidth, nm.data(), nm.size());
    std::memcpy(record.data() + 76, &n, 4);
    Scramble(FCurrentKey, record.data(), kHeaderSize);
    if (n > 0) {
        std::memcpy(record.data() + kHeaderSize, data, static_cast<size_t>(n));
        Scramble(FCurrentKey, record.data() + kHeaderSize, static_cast<size_t>(n));
    }
    const int64_t end = CheckedEnd();
    WriteAt(end, record.data(), record.size());
    FCheckedSize = end + static_cast<int64_t>(record.size());
    return n;
}

void TDataFile::DeleteRecord(std::string_view section, std::string_view name)
{
    if (!FindRecord(section, name, false))
        return;
    const int64_t start = FValuePos - static_cast<int64_t>(kHeaderSize);
    const int64_t end = FValuePos + FValueLength;
    const int64_t size = FileSize();
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(size - end, 1 << 16)));
    for (int64_t from = end, to = start; from < size;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(size - from, static_cast<int64_t>(chunk.size())));
        ReadAt(from, chunk.data(), n);
        WriteAt(to, chunk.data(), n);
        from += static_cast<int64_t>(n);
        to += static_cast<int64_t>(n);
    }
    if (::ftruncate(FHandle, size - (end - start)) != 0)
        throw EDataFileError(SystemError("Cannot write file", FFileName));
    // Removing a whole record keeps a whole chain whole.
    if (FCheckedSize == size)
        FCheckedSize = size - (end - start);
    // The record that followed now stands where the removed one began.
    FLastHit = start;
}

void TDataFile::WriteString(std::string_view section, std::string_view name, std::string_view value)
{
    std::string bytes(value);
    bytes.push_back('\0');
    WriteData(section, name, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TDataFile::WriteInteger(std::string_view section, std::string_view name, int32_t value)
{
    WriteData(section, name, &value, 4);
}

void TDataFile::WriteBool(std::string_view section, std::string_view name, bool value)
{
    const uint8_t b = value ? 1 : 0;
    WriteData(section, name, &b, 1);
}

void TDataFile::WriteFont(std::string_view section, std::string_view name, const TFontData& font)
{
    std::string v(9, '\0');
    v[0] = static_cast<char>(font.Charset);
    std::memcpy(v.data() + 1, &font.Color, 4);
    v[5] = static_cast<char>(font.Pitch);
    std::memcpy(v.data() + 6, &font.Size, 2);
    v[8] = static_cast<char>(font.Style);
    v.append(font.Name).push_back('\0');
    WriteData(section, name, v.data(), static_cast<int32_t>(v.size()));
}
