// T2 files of any bytes through the three conversions: each ends done (or skipped when it
// holds no whole record), writes only whole output records, and every CSV line has its four
// fields.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/KxFuzzCheck.h"
#include "store/KxT2Convert.h"

namespace {

// A scratch folder for the run, removed at exit (its name outlives every static).
const std::string* const ScratchFolder = [] {
    std::string pattern = TempFolder() + "/kxfuzz.XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr);
    std::atexit([] { std::filesystem::remove_all(*ScratchFolder); });
    return new std::string(pattern + "/");
}();

const std::string& Folder() { return *ScratchFolder; }

std::string Read(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = Folder() + "in.t2";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string outFolder = Folder() + "out/";
    for (const TT2Target target : {TT2Target::T13, TT2Target::OI, TT2Target::CSV}) {
        std::filesystem::remove_all(outFolder);
        std::filesystem::create_directories(outFolder);
        TT2Converter c(target, input, outFolder);
        const TT2Converter::TState state = c.Run();
        Check(state == TT2Converter::TState::Done ||
              (state == TT2Converter::TState::Skipped && size < sizeof(TTick2) && target == TT2Target::CSV));
        for (const std::string& file : c.Outputs()) {
            const std::string bytes = Read(file);
            if (target == TT2Target::T13)
                Check(bytes.size() % 17 == 0);
            else if (target == TT2Target::OI)
                Check(bytes.size() % 12 == 0);
            else
                Check(bytes.starts_with(TT2Converter::kCsvHeader) &&
                      std::count(bytes.begin(), bytes.end(), ',') == 3 * std::count(bytes.begin(), bytes.end(), '\n'));
        }
    }
    return 0;
}
