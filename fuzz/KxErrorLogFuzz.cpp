// Error log files of any bytes: only whole 167-byte records are read, and every short string
// reads within its field.
#include <string_view>

#include "console/tools/KxShowErrorLog.h"
#include "fuzz/KxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<TErrorLogRecord> records =
        ParseErrorLog(std::string_view(reinterpret_cast<const char*>(data), size));
    Check(records.size() == size / sizeof(TErrorLogRecord));
    for (const TErrorLogRecord& r : records) {
        Check(GetShortString(r.BuildNo).size() < sizeof r.BuildNo);
        Check(GetShortString(r.Section).size() < sizeof r.Section);
        Check(GetShortString(r.ErrType).size() < sizeof r.ErrType);
        Check(GetShortString(r.Message).size() < sizeof r.Message);
        const double at = r.ErrorDateTime;
        FieldValueText(at, TFieldType::DateTime);
    }
    return 0;
}
