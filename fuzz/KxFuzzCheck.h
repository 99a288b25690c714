// The fuzz targets' assertion: a broken invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdlib>

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}
