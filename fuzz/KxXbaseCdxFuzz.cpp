// Any bytes as the index file of a fixed table. The open reads them or rebuilds the index
// from the records: either way every tag walks as the fixture's own index does, the table
// takes an append and a key change, and the index file the close leaves is read back as it is.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/KxFuzzCheck.h"
#include "platform/xbase/XbIndexFile.h"
#include "platform/xbase/XbTable.h"

namespace {

const std::vector<TXbFieldInfo> kFields = {{"EXCH", 'C', 1}, {"SCRIP", 'I', 4}, {"QTY", 'I', 4, 0, true},
                                           {"RAW", 'Z', 6}};
const std::vector<TXbTagInfo> kTags = {
    {"MAIN", "STR(SCRIP,7) + STR(QTY)"}, {"BYSCRIP", "SCRIP"}, {"BYRAW", "RAW"}};
// Enough records for an interior level above the leaves of every tag.
constexpr uint32_t kRecords = 300;

struct TFixture {
    std::string Folder;
    std::string Table;
    std::string Index;
    std::string TableBytes;
    // Each tag's record order, as the index built with the records gives it.
    std::vector<std::vector<uint32_t>> Orders;
};

void Fill(TXbTable& t, uint32_t i)
{
    const char raw[6] = {0, static_cast<char>(i % 3 ? ' ' : 0), static_cast<char>(i % 11), static_cast<char>(0xFF),
                         static_cast<char>(i % 2 ? 'T' : ' '), ' '};
    Check(t.AppendStart() && t.Blank() && t.Field("EXCH").AssignChar('N') &&
          t.Field("SCRIP").AssignInt(static_cast<int32_t>(i * 7919 % 97) - 20) &&
          t.Field("QTY").AssignUInt(i * 2'654'435'761u) && t.Field("RAW").Assign(std::string_view(raw, 6)) &&
          t.Append());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint32_t> Walk(TXbTable& t, const std::string& tag)
{
    std::vector<uint32_t> order;
    Check(t.SelectTag(tag));
    for (t.Top(); !t.Eof(); t.Skip())
        order.push_back(t.RecNo());
    return order;
}

// The table and its index, made once in a folder of their own; kept until the folder is
// removed at exit.
const TFixture& Fixture()
{
    static const TFixture& fixture = *[] {
        auto* made = new TFixture;
        TFixture& f = *made;
        std::string pattern = TempFolder() + "/kxcdx.XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr);
        f.Folder = pattern;
        f.Table = f.Folder + "/t.dbf";
        f.Index = XbIndexPathFor(f.Table);
        TXbEngine engine;
        TXbTable t(engine);
        Check(t.Create(f.Table, kFields) && t.OpenIndex(kTags, f.Index));
        for (uint32_t i = 1; i <= kRecords; ++i)
            Fill(t, i);
        for (const TXbTagInfo& tag : kTags) {
            f.Orders.push_back(Walk(t, tag.Name));
            Check(f.Orders.back().size() == kRecords);
        }
        t.Close();
        f.TableBytes = ReadFile(f.Table);
        std::atexit([] { std::filesystem::remove_all(Fixture().Folder); });
        return made;
    }();
    return fixture;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TFixture& f = Fixture();
    WriteFile(f.Table, reinterpret_cast<const uint8_t*>(f.TableBytes.data()), f.TableBytes.size());
    WriteFile(f.Index, data, size);

    TXbEngine engine;
    {
        TXbTable t(engine);
        Check(t.Open(f.Table, &kFields) && t.OpenIndex(kTags, f.Index));
        for (size_t i = 0; i < kTags.size(); ++i)
            Check(Walk(t, kTags[i].Name) == f.Orders[i]);

        Fill(t, kRecords + 1);
        Check(t.Go(1) && t.Field("SCRIP").AssignInt(4242));
        Check(t.SelectTag("BYSCRIP") && t.SeekDouble(4242) && t.RecNo() == 1);
    }
    TXbTable t(engine);
    Check(t.Open(f.Table, &kFields) && t.OpenIndex(kTags, f.Index) && t.Repairs().empty());
    Check(t.SelectTag("BYSCRIP") && t.SeekDouble(4242) && t.RecNo() == 1);
    return 0;
}
