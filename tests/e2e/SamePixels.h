#pragma once

#include "host/World.h"

#include <cstring>

namespace e2e
{

// Whether two worlds hold the same size, depth and pixel bytes (row padding aside).
inline bool SamePixels(host::World const& a, host::World const& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bitsPerChannel() != b.bitsPerChannel())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), a.packedRowBytes()) != 0)
            return false;
    return true;
}

} // namespace e2e
