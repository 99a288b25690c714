// Any bytes as a table file. The open either fails with a reason or gives a table whose
// records, fields and tags can all be walked and that takes an append; the file it leaves
// is a clean table: the header's count of whole records, then the end mark.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/KxFuzzCheck.h"
#include "platform/xbase/XbTable.h"

namespace {

constexpr size_t kMaxTaggedFields = 4;
constexpr uint32_t kMaxKeyLength = 240;

int File()
{
    static const int fd = memfd_create("xbase_open", 0);
    return fd;
}

// The index file, in a folder of its own removed at exit (the name is kept until then).
const std::string& IndexFile()
{
    static const std::string& file = *[] {
        std::string pattern = TempFolder() + "/kxopen.XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { std::filesystem::remove_all(std::filesystem::path(IndexFile()).parent_path()); });
        return new std::string(pattern + "/t.cdx");
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = File();
    Check(fd >= 0 && ftruncate(fd, 0) == 0);
    Check(size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    TXbEngine engine;
    TXbTable t(engine);
    if (!t.Open(path)) {
        Check(!t.Error().empty() && !t.IsOpen());
        return 0;
    }
    const uint32_t count = t.RecordCount();
    Check(count <= size);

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
    std::filesystem::remove(IndexFile());
    Check(t.OpenIndex(tags, IndexFile()));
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

    struct stat st{};
    Check(fstat(fd, &st) == 0);
    uint8_t head[12];
    Check(pread(fd, head, sizeof head, 0) == sizeof head);
    const uint32_t headerLength = head[8] | head[9] << 8;
    const uint32_t recordLength = head[10] | head[11] << 8;
    const uint32_t stored = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
    Check(stored == count + 1);
    Check(static_cast<uint64_t>(st.st_size) == headerLength + static_cast<uint64_t>(stored) * recordLength + 1);
    uint8_t mark = 0;
    Check(pread(fd, &mark, 1, st.st_size - 1) == 1 && mark == kXbEofMark);
    return 0;
}
