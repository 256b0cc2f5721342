#pragma once

#include "imagelib/Pixel32.h"

#include <cstdint>

namespace ImageLib
{

// Fixed palettes of historical display hardware.
enum HWPalette : int32_t
{
    Palette3Bit = 1,
    Palette4Bit = 2,
    PaletteAppleII = 3,
    PaletteVic20 = 4,
    PaletteC64 = 5,
    PaletteCGA4P1L = 6,
    PaletteCGA4P1H = 7,
    PaletteCGA4P2L = 8,
    PaletteCGA4P2H = 9,
    PaletteCGA5L = 10,
    PaletteCGA5H = 11,
    PaletteEGA = 12,
    PaletteMSX = 13,
};

// Entry 0 of the palette's float table, or null for a value outside 1..13. The first call, whatever
// its value, converts the byte-backed palettes into their float tables.
Pixel32 const* GetPalette(HWPalette value);

// Number of entries of the palette; 0 for a value outside 1..13.
uint32_t GetPaletteLen(HWPalette value);

} // namespace ImageLib
