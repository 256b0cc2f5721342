#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

PF_Err EffectErrorsMet(A_long errors)
{
    Host* current = Host::Current();
    if (!current || errors <= 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    current->noteEffectErrors(int(errors));
    return PF_Err_NONE;
}

const QxErrorReportSuite1 s_Suite = {EffectErrorsMet};

} // namespace

const QxErrorReportSuite1* ErrorReportSuiteTable()
{
    return &s_Suite;
}

} // namespace host
