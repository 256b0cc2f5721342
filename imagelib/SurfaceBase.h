#pragma once

namespace ImageLib
{

// Common base of every surface, so that surfaces of different pixel types can be owned and
// destroyed through one pointer type.
class SurfaceBase
{
public:
    virtual ~SurfaceBase() = default;
};

} // namespace ImageLib
