// Keyed record files of any bytes: every lookup, read, removal and replacing write either
// works or raises EDataFileError; nothing reads outside the file or loops for ever.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/KxDataFile.h"
#include "fuzz/KxFuzzCheck.h"

namespace {

// An empty current key leaves the records plain, so the fuzzer reaches the record walk
// soon; the second key gives the swap its turn.
const TDataFileKeys kKeys{"", "k2", 0x44434241};


// Names as callers give them: text up to a zero byte.
std::string Text(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(48).c_str(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string section = Text(in);
    const std::string name = Text(in);
    const bool sequential = in.ConsumeBool();
    const bool nextOnly = in.ConsumeBool();
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    // One file, a regular one (the file opens no link), reopened by name for each run and
    // gone with the run.
    static const std::string fileName = TempFolder() + "/kx_fuzz_datafile." + std::to_string(::getpid());
    static const struct TRemoveAtExit {
        ~TRemoveAtExit() { ::unlink(fileName.c_str()); }
    } removeAtExit;
    FILE* out = std::fopen(fileName.c_str(), "wb");
    Check(out != nullptr);
    Check(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    std::fclose(out);

    TDataFile file(fileName, kKeys);
    file.Sequential = sequential;
    try {
        file.ReadString(section, name, "", nextOnly);
        file.ReadString(section, "$test", "", true);
        file.ReadInteger(section, name, 0);
        TFontData font;
        file.ReadFont(section, name, font);
        file.ReadBool(section, name, false, nextOnly);
        file.DeleteRecord(section, name);
        file.Sequential = false;
        file.WriteString(section, name, "fuzz");
        // A file that took a replacing write holds a record of that name.
        Check(file.FindRecord(section, name, false));
    } catch (const EDataFileError&) {
    }
    return 0;
}
