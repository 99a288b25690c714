// Filter texts of any bytes against a table of every field type: a text either compiles or
// raises EFilterError, and a compiled filter tests every row without failing.
#include <string>

#include "console/tools/KxMemTable.h"
#include "fuzz/KxFuzzCheck.h"

namespace {

TMemTable& Table()
{
    static TMemTable t;
    if (t.Active())
        return t;
    t.DefineFields({MakeField("Name", TFieldType::String, 10), MakeField("Qty", TFieldType::Integer),
                    MakeField("Rate", TFieldType::Float), MakeField("At", TFieldType::DateTime),
                    MakeField("On", TFieldType::Boolean)});
    t.AppendRecord({std::string("alice"), int64_t{7}, 1.5, 45366.5, true});
    t.AppendRecord({std::string("o'k %_"), int64_t{-3}, -0.25, 1.0, false});
    t.AppendRecord({});
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemTable& t = Table();
    t.SetFiltered(true);
    try {
        t.SetFilter(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EFilterError&) {
        return 0;
    }
    Check(t.RecordCount() <= t.RowCount());
    t.SetFiltered(false);
    Check(t.RecordCount() == 3);
    return 0;
}
