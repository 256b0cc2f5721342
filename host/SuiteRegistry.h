#pragma once
// The suites a host offers, by name and version, and the bookkeeping of their acquisitions.
// The basic suite handed to modules reads the registry of the host whose command is running.

#include <map>
#include <string>
#include <utility>

#include "sdk/BasicSuite.h"

namespace host
{

class SuiteRegistry
{
public:
    void add(const std::string& name, A_long version, const void* suite);
    void remove(const std::string& name, A_long version);
    bool has(const std::string& name, A_long version) const;

    PF_Err acquire(const char* name, A_long version, const void** suite);
    PF_Err release(const char* name, A_long version);

    // Acquisitions not yet released, over all suites or for one.
    int outstanding() const;
    int outstanding(const std::string& name, A_long version) const;
    // Releases of suites that were not acquired.
    int badReleases() const
    {
        return m_BadReleases;
    }

    // The last suite asked for that the host does not offer: a module that fails with
    // PF_Err_SUITE_NOT_FOUND is named the suite it did not get. False when none was refused.
    bool lastRefused(std::string& name, A_long& version) const
    {
        name = m_LastRefused.first;
        version = m_LastRefused.second;
        return !name.empty();
    }

    // The table handed to modules in PF_InData.
    static const PF_BasicSuite* BasicSuite();

private:
    using Key = std::pair<std::string, A_long>;
    std::map<Key, const void*> m_Suites;
    std::map<Key, int> m_Acquired;
    int m_BadReleases = 0;
    Key m_LastRefused;
};

} // namespace host
