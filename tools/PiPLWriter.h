#pragma once

#include <cstdint>
#include <vector>

#include "sdk/PiPL.h"

// Writes an effect's PiPL in either byte order: little-endian for the Windows module's resource,
// big-endian for a macOS resource file.
namespace PiPLWriter
{

// Throws std::runtime_error for what the layout cannot hold (a string longer than 255 bytes, a
// function name with a NUL in it).
std::vector<uint8_t> Write(const pipl::Effect& effect, pipl::ByteOrder order);

} // namespace PiPLWriter
