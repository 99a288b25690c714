// INI files of any bytes, as an operator's editor, a crash or a wrong copy may leave the
// settings file: reading never fails, every line is counted once as read, unread or neither
// (blank, comment), every key the file names reads back, and a write of a plain value (or of
// several at once, the last of a name winning) lands where the next reading finds it,
// whatever the rest of the file holds.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsString.h"
#include "fuzz/KxFuzzCheck.h"

namespace {

// A name or value the writer keeps as it is: letters, digits and a few marks, no blank at
// either end.
std::string Plain(FuzzedDataProvider& in)
{
    static const char kChars[] = "AbCdMUSR0123456789.:-_";
    std::string s(in.ConsumeIntegralInRange<size_t>(1, 12), 'A');
    for (char& c : s)
        c = kChars[in.ConsumeIntegralInRange<size_t>(0, sizeof kChars - 2)];
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string section = Plain(in);
    const std::string key = Plain(in);
    const std::string value = Plain(in);
    const std::string key2 = Plain(in);
    const std::string value2 = Plain(in);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    static const std::string fileName = TempFolder() + "/kx_fuzz_ini." + std::to_string(::getpid());
    // The one file of the run goes with it.
    static const struct TRemoveAtExit {
        ~TRemoveAtExit() { ::unlink(fileName.c_str()); }
    } removeAtExit;
    FILE* out = std::fopen(fileName.c_str(), "wb");
    Check(out != nullptr);
    Check(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    std::fclose(out);

    TIniFile ini(fileName);
    Check(ini.ReadError().empty());
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    const TIniFile::TLineReport report = ini.LineReport();
    Check(report.Read + report.Unread.size() <= lines);
    uint32_t previous = 0;
    for (const auto& [number, text] : report.Unread) {
        Check(number > previous && number <= lines);
        previous = number;
    }
    for (const std::string& s : ini.ReadSections()) {
        Check(ini.SectionExists(s));
        for (const auto& [k, v] : ini.ReadSectionValues(s))
            Check(ini.ReadString(s, k, "\x01") == v);
    }

    ini.WriteString(section, key, value);
    Check(ini.ReadString(section, key, "") == value);
    Check(TIniFile(fileName).ReadString(section, key, "") == value);

    ini.WriteStrings(section, {{key, value2}, {key2, value}});
    const TIniFile again(fileName);
    Check(again.Text() == ini.Text());
    Check(again.ReadString(section, key2, "") == value);
    Check(again.ReadString(section, key, "") == (SameText(key, key2) ? value : value2));
    return 0;
}
