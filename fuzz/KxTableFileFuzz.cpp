// Table files (".ds2") of any bytes: a load either fails and leaves the table as it was, or
// gives a table that saves back to bytes that load to the same table.
#include <string>
#include <string_view>

#include "console/tools/KxMemTable.h"
#include "fuzz/KxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemTable t;
    t.DefineFields({MakeField("Keep", TFieldType::String, 4)});
    t.AppendRecord({std::string("row")});
    const std::string before = t.SaveToBytes();
    std::string error;
    if (!t.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size), error)) {
        Check(!error.empty() && t.SaveToBytes() == before);
        return 0;
    }
    const std::string saved = t.SaveToBytes();
    TMemTable again;
    Check(again.LoadFromBytes(saved, error));
    Check(again.SaveToBytes() == saved);
    for (int32_t row = 0; row < t.RowCount(); ++row)
        for (int32_t f = 0; f < t.FieldCount(); ++f)
            t.DisplayText(row, f);
    return 0;
}
