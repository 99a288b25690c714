#include "foundation/KxHeadless.h"

#include <cstdlib>
#include <cstring>

namespace {

bool Set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

bool Is(const char* name, const char* value)
{
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

} // namespace

bool RunsHeadless()
{
    if (Is("ZIDEZOZIZU_HEADLESS", "0"))
        return false;
    return Is("ZIDEZOZIZU_HEADLESS", "1") || Is("QT_QPA_PLATFORM", "offscreen") ||
           (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY"));
}
