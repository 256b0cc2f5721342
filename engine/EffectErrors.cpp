#include "engine/EffectErrors.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{

std::atomic<uint32_t> s_Count{0};

// Per thread: the host calls the entry point from any thread, and each command tells its own lines.
thread_local EffectErrors::Teller s_Teller;

} // namespace

void EffectErrors::Note()
{
    ++s_Count;
}

uint32_t EffectErrors::Count()
{
    return s_Count;
}

EffectErrors::Teller EffectErrors::SetTeller(Teller teller)
{
    Teller const previous = s_Teller;
    s_Teller = teller;
    return previous;
}

std::string EffectErrors::Cut(char const* line)
{
    if (!line)
        return std::string();
    std::size_t const length = std::strlen(line);
    if (length <= kMaxLineBytes)
        return std::string(line, length);
    // Back off continuation bytes, so that the kept text ends on a whole character.
    std::size_t kept = kMaxLineBytes;
    while (kept > 0 && (static_cast<unsigned char>(line[kept]) & 0xC0) == 0x80)
        --kept;
    return std::string(line, kept) + " [... " + std::to_string(length - kept) + " more bytes left out]";
}

void EffectErrors::Tell(char const* line)
{
    std::string const text = Cut(line);
    Teller const teller = s_Teller;
    if (teller.m_Tell && teller.m_Tell(teller.m_Context, text.c_str()))
        return;
#if !defined(_WIN32)
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
#endif
}
