/*
 * Forwards a module's error reports to the host serving the current command; the version 2 table
 * repeats version 1's count function and adds the line function after it.
 */
#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

PF_Err EffectErrorsMet(A_long errors)
{
    Host* current = Host::Current();
    // Without a current host, or with a count below one, nothing is noted.
    if (!current || errors <= 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    current->noteEffectErrors(int(errors));
    return PF_Err_NONE;
}

PF_Err EffectErrorTold(const char* line)
{
    Host* current = Host::Current();
    if (!current || !line)
        return PF_Err_BAD_CALLBACK_PARAM;
    current->tellEffectError(line);
    return PF_Err_NONE;
}

const QxErrorReportSuite1 s_Suite = {EffectErrorsMet};
const QxErrorReportSuite2 s_Suite2 = {EffectErrorsMet, EffectErrorTold};

} // namespace

const QxErrorReportSuite1* ErrorReportSuiteTable()
{
    return &s_Suite;
}

const QxErrorReportSuite2* ErrorReportSuite2Table()
{
    return &s_Suite2;
}

} // namespace host
