// Any bytes as a response's status line: the reason phrase is a piece of the line's end
// without line breaks, and cut where it enters it stays within its bound.
#include <string_view>

#include "foundation/KxUtilsString.h"
#include "fuzz/KxFuzzCheck.h"
#include "platform/Http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::string_view reason = HttpReasonPhrase(line);
    Check(reason.empty() || (reason.data() >= line.data() && reason.data() + reason.size() <= line.data() + size));
    Check(reason.empty() || (reason.back() != '\n' && reason.back() != '\r'));
    Check(CutOutsideText(reason).size() <= kMaxOutsideText * 4 + 40);
    return 0;
}
