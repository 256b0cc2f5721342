#include "engine/EffectErrors.h"

#include <atomic>
#include <cstdio>

namespace
{

std::atomic<uint32_t> s_Count{0};

} // namespace

void EffectErrors::Note()
{
    ++s_Count;
}

uint32_t EffectErrors::Count()
{
    return s_Count;
}

void EffectErrors::Tell(char const* line)
{
#if defined(_WIN32)
    (void)line;
#else
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
#endif
}
