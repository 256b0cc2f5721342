#pragma once
// A count of the errors the effect met in this process: a script that failed to load, threw, lacks a
// callback or passed its time bound, a shader that did not compile or whose file is missing, content
// without its script. The author reads each on standard error where it happens; the plug-in's entry
// point tells a host that asks for it (the host stand-in) that the run met one, so that a broken
// effect does not pass for a good render.

#include <cstdint>

namespace EffectErrors
{
void Note();
uint32_t Count();

// One error line for the author on standard error, in the macOS deliverable; the Windows
// deliverable has no console and writes nothing.
void Tell(char const* line);
} // namespace EffectErrors
