#pragma once
// Reads an effect's PiPL from its bytes, in either byte order: big-endian from a macOS resource
// file, little-endian from a Windows module's "PIPL" resource. Where the bytes come from is the
// caller's business (ResourceFork, or the module's resources on Windows).

#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/PiPL.h"

namespace host
{

class PiPLReader
{
public:
    // False, with the reason in error, for a PiPL that is damaged (a property runs past the end, a
    // string runs past its property, a number property of the wrong size, a property given twice)
    // or lacks a property every effect needs. Properties it does not know are skipped, as hosts do.
    // Entry points are returned whatever their platform; which one applies is the caller's choice.
    static bool Read(const uint8_t* data, std::size_t size, pipl::ByteOrder order, pipl::Effect& effect,
                     std::string& error);
};

} // namespace host
