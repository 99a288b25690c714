// A table file opened: any bytes, when the input starts with the version byte, or else a
// table the input describes (fields, records) with its header fields then changed by the
// input (header length, record length, record count, field offsets and widths, the end of
// the field list, the bytes after the records, any byte).
//
// The open either refuses with a reason and leaves the file as it was, or gives a table
// whose header holds together, whose counted records lie in the file, and whose records,
// fields and tags can all be walked and that takes an append. What the open cut after the
// counted records (no more than one append writes) is kept beside the table byte for byte,
// and the file it leaves is a clean table: the header's count of whole records, then the
// end mark.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/KxFuzzCheck.h"
#include "fuzz/KxFuzzInput.h"
#include "platform/xbase/XbTable.h"

namespace {

constexpr size_t kMaxTaggedFields = 4;
constexpr uint32_t kMaxKeyLength = 240;
constexpr size_t kMaxFields = 8;
constexpr size_t kMaxEdits = 16;
// Past what one append writes, so a count lowered by more than that is reached.
constexpr uint32_t kMaxRecords = 2 * TXbTable::kMaxAppendRecords + 8;

// The table and its index file, in a folder of its own removed at exit.
const std::filesystem::path& Folder()
{
    static const std::filesystem::path& folder = *[] {
        std::string pattern = TempFolder() + "/kxopen.XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return new std::filesystem::path(pattern);
    }();
    return folder;
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The header's words and counts, read and moved by delta, in the file's byte order.
const uint8_t* At(const std::string& f, size_t at) { return reinterpret_cast<const uint8_t*>(f.data() + at); }
uint32_t Get16(const std::string& f, size_t at) { return XbGet16(At(f, at)); }
uint32_t Get32(const std::string& f, size_t at) { return XbGet32(At(f, at)); }
void Add16(std::string& f, size_t at, int delta)
{
    XbPut16(reinterpret_cast<uint8_t*>(f.data() + at), Get16(f, at) + static_cast<uint32_t>(delta));
}
void Add32(std::string& f, size_t at, int delta)
{
    XbPut32(reinterpret_cast<uint8_t*>(f.data() + at), Get32(f, at) + static_cast<uint32_t>(delta));
}

// A table of the fields and records the input gives, then changed by its edits.
std::string DescribedTable(TFuzzInput in)
{
    std::vector<TXbFieldInfo> rows(1 + in.Byte() % kMaxFields);
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint8_t b = in.Byte();
        rows[i].Name = "F" + std::to_string(i);
        rows[i].Type = "CZIY"[b % 4];
        rows[i].Length = rows[i].Type == 'I' ? 4 : rows[i].Type == 'Y' ? 8 : 1 + in.Byte() % 254;
    }
    std::vector<TXbFieldDesc> fields;
    uint32_t recordLength = 0;
    std::string error;
    Check(XbLayoutFields(rows, fields, recordLength, error));
    const std::vector<uint8_t> empty = XbBuildTable(fields, recordLength, kXbCodePageAnsi, 2024, 3, 15);
    std::string f(empty.begin(), empty.end() - 1);
    const uint32_t count = in.Word() % kMaxRecords;
    for (uint32_t r = 0; r < count; ++r) {
        f += in.Byte() & 1 ? static_cast<char>(kXbDeleted) : static_cast<char>(kXbActive);
        for (uint32_t i = 1; i < recordLength; ++i)
            f += static_cast<char>(in.Byte());
    }
    f += static_cast<char>(kXbEofMark);
    Add32(f, 4, static_cast<int>(count));

    const size_t descriptors = kXbPrefixSize + fields.size() * kXbDescriptorSize;
    for (size_t e = 0; e < kMaxEdits && !in.Empty(); ++e) {
        const uint8_t op = in.Byte();
        const int delta = static_cast<int8_t>(in.Byte());
        const size_t field = kXbPrefixSize + (in.Byte() % fields.size()) * kXbDescriptorSize;
        switch (op % 8) {
        case 0: Add16(f, 8, delta); break;           // header length
        case 1: Add16(f, 10, delta); break;          // record length
        case 2: Add32(f, 4, delta); break;           // record count
        case 3: Add32(f, field + 12, delta); break;  // a field's offset
        case 4: f[field + 16] = static_cast<char>(f[field + 16] + delta); break; // a field's width
        case 5: // the field list ends a descriptor early, or runs on
            f[delta < 0 ? field : descriptors] = delta < 0 ? static_cast<char>(kXbFieldEnd) : '\0';
            break;
        case 6: // the end of the file moves: a torn append, or records cut off (never the
                // descriptors, which the other edits change)
            if (delta < 0)
                f.resize(std::max(f.size() - std::min<size_t>(f.size(), static_cast<size_t>(-delta)), descriptors + 1));
            else
                for (int i = 0; i < delta; ++i)
                    f += static_cast<char>(in.Byte());
            break;
        default: // any byte of the file
            f[static_cast<size_t>(in.Word()) % f.size()] = static_cast<char>(delta);
        }
    }
    return f;
}

std::vector<std::filesystem::path> CutFiles(const std::filesystem::path& table)
{
    std::vector<std::filesystem::path> cut;
    const std::string prefix = table.filename().string() + ".cut-";
    for (const auto& e : std::filesystem::directory_iterator(table.parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            cut.push_back(e.path());
    return cut;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string original = size > 0 && data[0] == kXbVersion
                                     ? std::string(reinterpret_cast<const char*>(data), size)
                                     : DescribedTable(TFuzzInput{data + (size > 0), size - (size > 0)});
    const std::filesystem::path file = Folder() / "t.dbf";
    const std::string index = (Folder() / "t.cdx").string();
    for (const auto& cut : CutFiles(file))
        std::filesystem::remove(cut);
    std::filesystem::remove(index);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << original;

    TXbEngine engine;
    TXbTable t(engine);
    if (!t.Open(file.string())) {
        Check(!t.Error().empty() && !t.IsOpen());
        Check(ReadFile(file) == original && CutFiles(file).empty());
        return 0;
    }

    // The header holds together: its lengths are those of the fields it lists, each field
    // follows the one before, and the counted records and a byte after them are in the file.
    const uint32_t count = t.RecordCount();
    const uint32_t headerLength = Get16(original, 8);
    const uint32_t recordLength = Get16(original, 10);
    Check(count == Get32(original, 4));
    Check(headerLength == kXbPrefixSize + t.FieldCount() * kXbDescriptorSize + 1 + kXbBacklinkSize);
    uint32_t offset = 1;
    for (size_t i = 0; i < t.FieldCount(); ++i) {
        Check(t.FieldDesc(i).Offset == offset);
        offset += t.FieldDesc(i).Length;
    }
    Check(recordLength == offset);
    const uint64_t end = headerLength + static_cast<uint64_t>(count) * recordLength;
    Check(end < original.size());

    // What lay after the counted records, unless it was the end mark alone, is cut and kept:
    // never more than one append writes.
    const std::string after = original.substr(end);
    Check(after.size() <= static_cast<uint64_t>(TXbTable::kMaxAppendRecords) * recordLength + 1);
    const std::vector<std::filesystem::path> cut = CutFiles(file);
    Check(ReadFile(file) == original.substr(0, end) + static_cast<char>(kXbEofMark));
    if (after == std::string(1, static_cast<char>(kXbEofMark)))
        Check(cut.empty());
    else
        Check(cut.size() == 1 && ReadFile(cut[0]) == after);
    Check(t.Repairs().empty() == cut.empty());

    // Every field of every record, in record order.
    volatile uint64_t sum = 0;
    uint32_t seen = 0;
    for (t.Top(); !t.Eof(); t.Skip()) {
        ++seen;
        for (size_t i = 0; i < t.FieldCount(); ++i) {
            TXbField f = t.Field(t.FieldDesc(i).Name);
            sum = sum + static_cast<uint64_t>(f.AsInt()) + static_cast<uint64_t>(f.AsCurrency()) +
                  f.Bytes().size() + t.Deleted();
        }
    }
    Check(seen == count);

    // A tag on each of the first fields that can be a key (integers alone or in STR(),
    // text up to the longest key), each walked in order and sought at the middle record's key.
    std::vector<TXbTagInfo> tags;
    std::vector<size_t> keyFields;
    for (size_t i = 0; i < t.FieldCount() && i < kMaxTaggedFields; ++i) {
        const TXbFieldDesc& d = t.FieldDesc(i);
        if (d.Type == 'Y' || (d.Type != 'I' && d.Length > kMaxKeyLength))
            continue;
        const bool text = d.Type == 'I' && i % 2 == 1;
        tags.push_back({"T" + std::to_string(i), text ? "STR(" + d.Name + ")" : d.Name});
        keyFields.push_back(i);
    }
    Check(t.OpenIndex(tags, index));
    for (size_t k = 0; k < tags.size(); ++k) {
        Check(t.SelectTag(tags[k].Name));
        seen = 0;
        for (t.Top(); !t.Eof(); t.Skip())
            ++seen;
        Check(seen == count);
        if (count == 0)
            continue;
        Check(t.Go(1 + count / 2));
        const TXbFieldDesc& d = t.FieldDesc(keyFields[k]);
        TXbField f = t.Field(d.Name);
        if (d.Type != 'I') {
            const std::string key(f.Bytes());
            Check(t.SeekN(key.data(), static_cast<uint32_t>(key.size())));
        } else if (keyFields[k] % 2 == 1) {
            char key[10];
            XbStrKey(f.AsInt(), 10, key);
            Check(t.SeekN(key, 10));
        } else {
            Check(t.SeekDouble(f.AsInt()));
        }
    }

    Check(t.AppendStart() && t.Blank() && t.Append() && t.Delete());
    Check(t.RecordCount() == count + 1);
    t.Close();

    const std::string closed = ReadFile(file);
    Check(Get32(closed, 4) == count + 1);
    Check(closed.size() == headerLength + static_cast<uint64_t>(count + 1) * recordLength + 1);
    Check(static_cast<uint8_t>(closed.back()) == kXbEofMark);
    return 0;
}
