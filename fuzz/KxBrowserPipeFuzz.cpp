// Any bytes as a message from the browser process (which reads hostile pages): decoding
// returns, and a message taken, sent again, decodes to the same message.
// number written afresh, which decodes to the same message.
#include <cstdint>
#include <string_view>

#include "console/tools/KxBrowserPipe.h"
#include "fuzz/KxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBrowserMessage m;
    std::string why;
    if (!DecodeBrowserMessage(std::string_view(reinterpret_cast<const char*>(data), size), m, why)) {
        Check(!why.empty());
        return 0;
    }
    TBrowserMessage again;
    Check(DecodeBrowserMessage(EncodeBrowserMessage(m), again, why));
    Check(again.Kind == m.Kind && again.Address == m.Address && again.Bounds == m.Bounds && again.State == m.State &&
          again.Proxy.Host == m.Proxy.Host && again.Proxy.Port == m.Proxy.Port && again.Proxy.User == m.Proxy.User &&
          again.Proxy.Password == m.Proxy.Password && again.QuestionUp == m.QuestionUp);
    return 0;
}
