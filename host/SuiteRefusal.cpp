/*
 * Builds one error sentence from the last suite the host's registry refused, with a Premiere Pro
 * specific explanation when an AEGP suite was refused there.
 */
#include "host/SuiteRefusal.h"

#include "host/Host.h"

namespace host
{

std::string SuiteRefusal(const Host& host)
{
    std::string name;
    A_long version = 0;
    if (!host.suites().lastRefused(name, version))
        return std::string();
    std::string text = "the module could not acquire the suite \"" + name + "\" version " + std::to_string(version);
    // rfind from position 0 only tests whether the name starts with "AEGP ".
    if (host.isPremiere() && name.rfind("AEGP ", 0) == 0)
        text += ", which Premiere Pro does not offer: fed-back frames (FEEDBACK in config.xml) and the "
                "composition camera (FLAGS2 bit 0x2) need After Effects";
    else
        text += ", which this host does not offer";
    return text;
}

} // namespace host
