#pragma once
// A count of the errors the effect met in this process: a script that failed to load, threw, lacks a
// callback or passed its time bound, a shader that did not compile or whose file is missing, content
// without its script. The author reads each as one line where it happens; the plug-in's entry point
// tells a host that asks for it (the host stand-in) that the run met one, so that a broken effect does
// not pass for a good render.

#include <cstddef>
#include <cstdint>
#include <string>

namespace EffectErrors
{
void Note();
uint32_t Count();

// The longest line told whole. A longer one (a script may throw a value of any size) is cut there and
// says how much was left out.
constexpr std::size_t kMaxLineBytes = 4096;

// Where told lines go instead of standard error: answers whether it took the line. The plug-in's
// entry point sets one for each host command, which hands the lines to a host that takes them.
struct Teller
{
    bool (*m_Tell)(void* context, char const* line) = nullptr;
    void* m_Context = nullptr;
};
// Sets the teller of the calling thread and returns the one it replaces.
Teller SetTeller(Teller teller);

// One error line for the author, cut to kMaxLineBytes. It goes to the teller when there is one and it
// takes the line; otherwise to standard error in the macOS deliverable. The Windows deliverable has
// no console: there a line no teller takes is written nowhere.
void Tell(char const* line);

// The line as Tell passes it on: the text itself when short enough, else its first kMaxLineBytes
// (never ending inside a UTF-8 sequence) and a note of the bytes left out.
std::string Cut(char const* line);
} // namespace EffectErrors
