#include "engine/ResourceBudget.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace
{

#if !defined(_WIN32)
// The text of a small file into buffer, NUL-terminated; false when it cannot be read. Plain system
// calls: the limits are read in processes that are short of memory, where nothing is allocated.
bool ReadSmallFile(char const* path, char* buffer, size_t size)
{
    int const file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    size_t used = 0;
    while (used + 1 < size)
    {
        ssize_t const got = read(file, buffer + used, size - 1 - used);
        if (got <= 0)
            break;
        used += size_t(got);
    }
    close(file);
    buffer[used] = '\0';
    return used > 0;
}

// A byte count as control-group files hold it; "max" (no limit) and anything unreadable give 0.
uint64_t ReadLimitFile(char const* path)
{
    char text[32];
    if (!ReadSmallFile(path, text, sizeof text) || text[0] < '0' || text[0] > '9')
        return 0;
    return std::strtoull(text, nullptr, 10);
}

// The tightest memory limit of the control groups the process belongs to, from its own group up
// to the root of what it can see; 0 when none is set. A container sees its own group as the root.
uint64_t ControlGroupLimit()
{
    char groups[4096];
    if (!ReadSmallFile("/proc/self/cgroup", groups, sizeof groups))
        return 0;
    uint64_t tightest = 0;
    char path[4096 + 64];
    for (char* line = groups; *line;)
    {
        char* next = std::strchr(line, '\n');
        if (next)
            *next++ = '\0';
        else
            next = line + std::strlen(line);
        // "0::/group" for the unified hierarchy, "N:memory:/group" for the older memory controller.
        char* controllers = std::strchr(line, ':');
        char* group = controllers ? std::strchr(controllers + 1, ':') : nullptr;
        if (group)
        {
            *group++ = '\0';
            ++controllers;
            bool const unified = *controllers == '\0';
            if (unified || std::strstr(controllers, "memory"))
            {
                char const* root = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
                char const* file = unified ? "memory.max" : "memory.limit_in_bytes";
                size_t length = std::strlen(group);
                for (;;)
                {
                    while (length > 0 && group[length - 1] == '/')
                        --length;
                    std::snprintf(path, sizeof path, "%s%.*s/%s", root, int(length), group, file);
                    uint64_t const limit = ReadLimitFile(path);
                    if (limit != 0 && (tightest == 0 || limit < tightest))
                        tightest = limit;
                    if (length == 0)
                        break;
                    while (length > 0 && group[length - 1] != '/')
                        --length;
                }
            }
        }
        line = next;
    }
    // The older controller writes a number near 2^63 for "no limit".
    return tightest >= (uint64_t(1) << 62) ? 0 : tightest;
}
#endif

} // namespace

uint64_t ResourceBudget::DefaultLimit()
{
    uint64_t smallest = 0;
    auto const take = [&smallest](uint64_t limit)
    {
        if (limit != 0 && (smallest == 0 || limit < smallest))
            smallest = limit;
    };
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
    {
        take(status.ullTotalPhys);
        take(status.ullTotalVirtual);
    }
#else
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
        take(uint64_t(pages) * uint64_t(pageSize));
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        take(uint64_t(addressSpace.rlim_cur));
    take(ControlGroupLimit());
#endif
    // The host, its other effects and the GL driver's own copies need the rest. Whole megabytes, as
    // the setting gives them and the errors tell them.
    uint64_t const quarter = smallest > 0 ? smallest / 4 : uint64_t(1) << 30;
    return std::max(quarter & ~((uint64_t(1) << 20) - 1), MinimumLimit);
}

bool ResourceBudget::ParseMegabytes(char const* text, uint64_t& bytes)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    double const megabytes = std::strtod(text, &end);
    // A petabyte is far past any machine; larger values would overflow the count of bytes.
    if (end == text || *end != '\0' || !std::isfinite(megabytes) || megabytes <= 0.0 || megabytes > 1e9)
        return false;
    uint64_t const asked = uint64_t(megabytes * 1048576.0);
    if (asked < MinimumLimit)
        return false;
    bytes = asked;
    return true;
}

ResourceBudget::Megabytes ResourceBudget::InMegabytes(uint64_t bytes)
{
    Megabytes text{};
    std::snprintf(text.m_Text, sizeof text.m_Text, "%.6f", double(bytes) / 1048576.0);
    char* end = text.m_Text + std::strlen(text.m_Text);
    while (end[-1] == '0')
        *--end = '\0';
    if (end[-1] == '.')
        end[-1] = '\0';
    return text;
}

uint64_t ResourceBudget::ConfiguredLimit()
{
    char const* text = std::getenv("QX_SCRIPT_MEMORY");
    uint64_t bytes = 0;
    if (!text || !*text)
        return DefaultLimit();
    if (ParseMegabytes(text, bytes))
        return bytes;
    uint64_t const fallback = DefaultLimit();
    // Every script load reads the setting again; one line says what is wrong with it.
    static std::atomic<bool> s_Told{false};
    if (!s_Told.exchange(true))
        std::fprintf(stderr,
                     "QX_SCRIPT_MEMORY=\"%s\" is not a number of megabytes from 1 up (the script engine needs 1 MB "
                     "to start); using the default of %s MB\n",
                     text, InMegabytes(fallback).m_Text);
    return fallback;
}

void ResourceBudget::reset(uint64_t limit)
{
    m_Limit = limit;
    m_Used = 0;
    m_Charges.clear();
}

uint64_t ResourceBudget::chargeOf(uint32_t id) const
{
    auto it = m_Charges.find(id);
    return it == m_Charges.end() ? 0 : it->second;
}

bool ResourceBudget::allows(uint32_t id, uint64_t bytes) const
{
    bytes = Sum(std::max(bytes, ObjectBytes), std::min(ErrorRoom, m_Limit / 8));
    uint64_t const others = Sum(m_Used - chargeOf(id), m_HeapBytes);
    return bytes != Uncountable && bytes <= m_Limit && others <= m_Limit - bytes;
}

void ResourceBudget::charge(uint32_t id, uint64_t bytes)
{
    bytes = std::max(bytes, ObjectBytes);
    m_Used = Sum(m_Used - chargeOf(id), bytes);
    m_Charges[id] = bytes;
}

void ResourceBudget::forget(uint32_t id)
{
    auto it = m_Charges.find(id);
    if (it == m_Charges.end())
        return;
    m_Used -= it->second;
    m_Charges.erase(it);
}
