/*
 * Offers an AEGP utility suite table whose registration entry asks the current host for an id for
 * the given name, and fails with PF_Err_BAD_CALLBACK_PARAM without a host, name or output.
 */
#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

PF_Err RegisterPlugin(AEGP_GlobalRefcon, const A_char* name, AEGP_PluginID* plugin_id)
{
    Host* current = Host::Current();
    if (!current || !name || !plugin_id)
        return PF_Err_BAD_CALLBACK_PARAM;
    *plugin_id = current->registerPlugin(name);
    return PF_Err_NONE;
}

const AEGP_UtilitySuite7 s_Suite = {{}, RegisterPlugin};

} // namespace

const AEGP_UtilitySuite7* AEGPUtilitySuiteTable()
{
    return &s_Suite;
}

} // namespace host
