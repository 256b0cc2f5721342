#include "engine/ResourceBudget.h"

#include <cmath>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

uint64_t ResourceBudget::DefaultLimit()
{
    uint64_t physical = 0;
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        physical = status.ullTotalPhys;
#else
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
        physical = uint64_t(pages) * uint64_t(pageSize);
#endif
    // The host, its other effects and the GL driver's own copies need the rest.
    return physical > 0 ? physical / 4 : uint64_t(1) << 30;
}

uint64_t ResourceBudget::ConfiguredLimit()
{
    char const* text = std::getenv("QX_SCRIPT_MEMORY");
    if (!text || !*text)
        return DefaultLimit();
    char* end = nullptr;
    double const megabytes = std::strtod(text, &end);
    // A petabyte is far past any machine; larger values would overflow the count of bytes.
    if (*end != '\0' || !std::isfinite(megabytes) || megabytes <= 0.0 || megabytes > 1e9)
        return DefaultLimit();
    return uint64_t(megabytes * 1048576.0);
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
    uint64_t const others = m_Used - chargeOf(id) + m_HeapBytes;
    return bytes <= m_Limit && others <= m_Limit - bytes;
}

void ResourceBudget::charge(uint32_t id, uint64_t bytes)
{
    m_Used = m_Used - chargeOf(id) + bytes;
    if (bytes != 0)
        m_Charges[id] = bytes;
    else
        m_Charges.erase(id);
}

void ResourceBudget::forget(uint32_t id)
{
    charge(id, 0);
}
