/*
 * Stores each suite pointer under its name and version, hands it out through acquire and counts
 * every acquisition until release lowers the count again. A release with no matching acquisition
 * only raises a bad-release counter, and a refused acquire records its key for lastRefused. The
 * static basic-suite table forwards both calls to whichever host Host::Current returns, failing
 * with PF_Err_BAD_CALLBACK_PARAM when there is none.
 */
#include "host/SuiteRegistry.h"

#include "host/Host.h"

namespace host
{

void SuiteRegistry::add(const std::string& name, A_long version, const void* suite)
{
    m_Suites[Key(name, version)] = suite;
}

void SuiteRegistry::remove(const std::string& name, A_long version)
{
    m_Suites.erase(Key(name, version));
}

bool SuiteRegistry::has(const std::string& name, A_long version) const
{
    return m_Suites.count(Key(name, version)) != 0;
}

PF_Err SuiteRegistry::acquire(const char* name, A_long version, const void** suite)
{
    if (!suite)
        return PF_Err_BAD_CALLBACK_PARAM;
    *suite = nullptr;
    if (!name)
        return PF_Err_BAD_CALLBACK_PARAM;
    auto it = m_Suites.find(Key(name, version));
    if (it == m_Suites.end())
    {
        // Only the latest refusal is kept: a later refused acquire overwrites it, and a successful
        // one leaves it as it was.
        m_LastRefused = Key(name, version);
        return PF_Err_SUITE_NOT_FOUND;
    }
    *suite = it->second;
    // Counts are per name and version; add and remove never touch them, so removing a suite leaves
    // its outstanding acquisitions counted.
    ++m_Acquired[it->first];
    return PF_Err_NONE;
}

PF_Err SuiteRegistry::release(const char* name, A_long version)
{
    if (!name)
        return PF_Err_BAD_CALLBACK_PARAM;
    auto it = m_Acquired.find(Key(name, version));
    if (it == m_Acquired.end() || it->second == 0)
    {
        ++m_BadReleases;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    --it->second;
    return PF_Err_NONE;
}

int SuiteRegistry::outstanding() const
{
    int total = 0;
    for (const auto& entry : m_Acquired)
        total += entry.second;
    return total;
}

int SuiteRegistry::outstanding(const std::string& name, A_long version) const
{
    auto it = m_Acquired.find(Key(name, version));
    return it == m_Acquired.end() ? 0 : it->second;
}

namespace
{

PF_Err AcquireSuite(const char* name, A_long version, const void** suite)
{
    Host* current = Host::Current();
    if (!current)
    {
        if (suite)
            *suite = nullptr;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return current->suites().acquire(name, version, suite);
}

PF_Err ReleaseSuite(const char* name, A_long version)
{
    Host* current = Host::Current();
    return current ? current->suites().release(name, version) : PF_Err_BAD_CALLBACK_PARAM;
}

const PF_BasicSuite s_Basic = {AcquireSuite, ReleaseSuite};

} // namespace

const PF_BasicSuite* SuiteRegistry::BasicSuite()
{
    return &s_Basic;
}

} // namespace host
