#pragma once
// PNG files in and out of host worlds. Files hold straight (unassociated) alpha; worlds hold
// premultiplied colour, as the hosts' layers do, so colour is multiplied by alpha on the way in
// and divided by it on the way out.

#include <string>

#include "host/World.h"

namespace host
{

class PngFile
{
public:
    // Any PNG (grey, palette, with or without alpha, 8 or 16 bits) as an After Effects world: 8-bit
    // files give an 8-bit world, 16-bit files a 32-bit world so that no precision is lost.
    static bool Read(const std::string& path, World& world, std::string& error);
    // How hard Write compresses: Fast writes larger files several times sooner; Smallest spends
    // the time to make the file as small as this library can. The pixels are the same either way.
    enum class Compression
    {
        Fast,
        Smallest,
    };
    // 8-bit worlds as 8-bit RGBA files; 16 and 32-bit worlds as 16-bit RGBA files (floats clamped
    // to 0..1). Either channel order.
    static bool Write(const std::string& path, const World& world, std::string& error,
                      Compression compression = Compression::Fast);
};

} // namespace host
