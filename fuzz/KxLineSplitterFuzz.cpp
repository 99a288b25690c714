// Random receives into the end-of-line splitter, under any marker (the empty one included):
// pieces plus the markers between ended lines must give back the stream, no piece passes the
// longest line, and what stays queued is bounded whatever the peer sends.
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

#include "fuzz/KxFuzzCheck.h"
#include "platform/LineSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    LineSplitter lines;
    const std::string eol = in.ConsumeBool() ? "[-=**=-]" : in.ConsumeRandomLengthString(4);
    lines.SetEndOfLine(eol);
    const int32_t maxLine = in.ConsumeIntegralInRange<int32_t>(1, 300);
    lines.SetMaxLineLength(maxLine);

    std::string sent, rebuilt;
    while (in.remaining_bytes() > 0) {
        const std::string chunk = in.ConsumeRandomLengthString(200);
        sent += chunk;
        lines.Append(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<int32_t>(chunk.size()));
        const uint8_t* piece;
        int32_t n;
        bool ended;
        while (lines.Next(piece, n, ended)) {
            Check(n >= 0 && n <= maxLine);
            rebuilt.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
            if (ended)
                rebuilt += eol;
        }
        Check(lines.Pending() < static_cast<size_t>(maxLine) + eol.size());
    }
    Check(rebuilt.size() + lines.Pending() == sent.size());
    Check(sent.compare(0, rebuilt.size(), rebuilt) == 0);
    return 0;
}
