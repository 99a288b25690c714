// HTML pages of any bytes: the layout cost is read within the page, never falls, and
// counting stops once it passes the budget.
#include <cstdint>
#include <string_view>

#include "console/tools/KxPageCost.h"
#include "fuzz/KxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const int64_t whole = HtmlLayoutCost(page, INT64_MAX / 2);
    Check(whole >= 0);
    const int64_t budget = size % 64;
    const int64_t cut = HtmlLayoutCost(page, budget);
    Check(cut <= whole && (cut == whole || cut > budget));
    return 0;
}
