#pragma once

#include "imagelib/Pixel8.h"
#include "imagelib/Surface.h"

#include <cstdint>

class Surface;

// The conversions between the script's CPU surfaces (8, 16 or 32 bits per channel, channel 0 alpha)
// and the float pixels the quantiser works on (lanes alpha, red, green, blue). 16-bit channels are
// in the host's range, 32768 standing for 1.0; 8-bit channels read as byte / 255.

// Where a surface's pixels can be read and written: its borrowed pointer or its owned buffer, with
// the row stride (a zero stride stands for packed rows). False when the surface has no pixels, or
// describes rows its buffer does not hold, or rows shorter than its pixels.
struct SurfaceRows
{
    uint8_t* first = nullptr;
    uint64_t stride = 0;
};
bool GetSurfaceRows(Surface const& surface, SurfaceRows& rows);

// Bytes of one packed row of the surface's pixels.
uint64_t PackedRowBytes(uint32_t width, uint32_t bpc);

// The 8-bit pixels a custom palette is built from: an owning, packed copy of the surface, each
// channel rounded to the nearest byte (halves to even) and clamped. A surface of another depth than
// 8, 16 or 32, or one without pixels, gives an empty result.
ImageLib::Surface<ImageLib::Pixel8> ToRGBA8(Surface const& surface);

// Quantises the surface in place with ImageLib::Quantize and keeps its alpha. mode is the script's
// numbering (1 is no dithering); palette, when given, replaces colours with the colours of that
// surface. Answers what QX_surfaceQuantize answers for a surface of the surface kind: false for an
// empty surface, for one without pixels and for a palette surface without pixels; true otherwise,
// also when the depth is not 8, 16 or 32 and nothing changed.
bool QuantizeSurface(Surface& surface, bool grey, uint32_t colours, uint32_t mode, float value, bool serpentine,
                     Surface const* palette);

// GL reads 16-bit pixels in the full range (65535 is 1.0), surfaces hold the host's range. This
// narrows full-range channels as the plug-in narrows a read-back frame for the host (v >> 1, plus 1
// above 32768), which also undoes the widening of Texture::grabPixels with convert16. Applied to the
// width x 4 channels of every row; padding is left alone.
void NarrowRows16(uint8_t* first, uint32_t width, uint32_t height, uint64_t stride);
