#pragma once
// Premiere Pro's worlds keep a pixel's channels as blue, green, red, alpha; the engine's textures and
// render targets keep After Effects' alpha, red, green, blue, the order the shader rewrites expect.
// Each order is the other one reversed, so one copy serves uploads and read-backs alike, and the GL
// side holds the same order in both hosts.

#include <cstddef>
#include <cstdint>

// Copies `pixels` four-channel pixels of `bpc` bits per channel (8, 16 or 32) with their channels
// in reverse order. `from` and `to` may be the same buffer.
void CopyChannelsReversed(void const* from, void* to, size_t pixels, unsigned bpc);

// `rows` rows of `columns` pixels, each reversed, from rows `fromStride` bytes apart into rows
// `toStride` bytes apart.
void CopyRowsReversed(unsigned char const* from, int64_t fromStride, unsigned char* to, int64_t toStride,
                      uint32_t columns, uint32_t rows, unsigned bpc);
