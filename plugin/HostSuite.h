#pragma once

#include "sdk/BasicSuite.h"
#include "sdk/InData.h"
#include "sdk/Types.h"

// A suite acquired from the host's basic suite by name and version, released when the scope ends.
// A host without it makes the command fail with PF_Err_SUITE_NOT_FOUND (Premiere Pro has none of
// the AEGP suites); suites acquired before it in the same scope are released on the way out too.
template <class Table>
class HostSuite
{
public:
    HostSuite(PF_InData const* in_data, char const* name, A_long version)
        : m_Basic(in_data->basic_suite), m_Name(name), m_Version(version)
    {
        void const* table = nullptr;
        if (!m_Basic || m_Basic->AcquireSuite(name, version, &table) != PF_Err_NONE)
            throw PF_Err(PF_Err_SUITE_NOT_FOUND);
        m_Table = static_cast<Table const*>(table);
        if (!m_Table)
        {
            m_Basic->ReleaseSuite(name, version);
            throw PF_Err(PF_Err_SUITE_NOT_FOUND);
        }
    }
    ~HostSuite()
    {
        m_Basic->ReleaseSuite(m_Name, m_Version);
    }
    HostSuite(HostSuite const&) = delete;
    HostSuite& operator=(HostSuite const&) = delete;

    Table const* operator->() const
    {
        return m_Table;
    }

private:
    PF_BasicSuite const* m_Basic;
    char const* m_Name;
    A_long m_Version;
    Table const* m_Table = nullptr;
};
