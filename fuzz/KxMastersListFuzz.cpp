// Random daily lists and archive entry names: every listed row carries a plain file name
// and a 0/1 mark, and every entry name that passes gives parts that stay below the root.
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "console/tools/KxMastersList.h"
#include "console/tools/KxZipUtils.h"
#include "fuzz/KxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    TMastersListRules rules;
    rules.AppTitle = "ZiDEZozizu";
    rules.UseAllowedList = in.ConsumeBool();
    rules.Allowed = {in.ConsumeRandomLengthString(16)};
    const std::string recorded = in.ConsumeRandomLengthString(24);
    rules.RecordedDateTime = [&recorded](const std::string&) { return recorded; };
    const std::string name = in.ConsumeRandomLengthString(64);
    const std::string text = in.ConsumeRemainingBytesAsString();

    std::vector<TMasterRow> rows;
    std::vector<std::string> log;
    FillMastersList(text, rules, rows, log);
    for (const TMasterRow& r : rows) {
        Check(IsPlainFileName(r.FileName));
        Check(r.Sel == 0 || r.Sel == 1);
    }

    std::vector<std::string> parts;
    if (ZipEntryParts(name, parts)) {
        Check(!parts.empty());
        for (const std::string& p : parts)
            Check(!p.empty() && p != "." && p != ".." && p.find('/') == std::string::npos &&
                  p.find('\\') == std::string::npos);
    }
    return 0;
}
