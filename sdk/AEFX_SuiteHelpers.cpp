/*
 * Acquires and releases host suites through the basic suite in the input data. A missing basic
 * suite becomes PF_Err_SUITE_NOT_FOUND, and any failed call is reported to the user through the
 * output data. The Drawbot helpers treat four suites as one unit: they acquire them in table order
 * and release them in the reverse order.
 */
#include "sdk/AEFX_SuiteHelpers.h"

#include <cstdio>

namespace
{

void Report(PF_OutData* out_data, const char* error_string)
{
    // Without output data there is nowhere to put the text, so the failure is only returned.
    if (!out_data)
        return;
    // snprintf cuts a text longer than return_msg to fit and always ends it with a null. A null
    // error_string reports the default text.
    std::snprintf(out_data->return_msg, sizeof(out_data->return_msg), "%s",
                  error_string ? error_string : AEFX_DEFAULT_SUITE_ERROR);
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

const PF_BasicSuite* Basic(const PF_InData* in_data)
{
    // Both function pointers are checked here, so acquire and release never call through a null. A
    // partly filled basic suite counts as no suite.
    if (!in_data || !in_data->basic_suite || !in_data->basic_suite->AcquireSuite || !in_data->basic_suite->ReleaseSuite)
        return nullptr;
    return in_data->basic_suite;
}

struct DrawbotName
{
    const char* name;
    A_long version;
};

const DrawbotName s_Drawbot[] = {
    {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuiteVersion1},
    {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuiteVersion1},
    {kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuiteVersion2},
    {kDRAWBOT_PathSuite, kDRAWBOT_PathSuiteVersion1},
};

} // namespace

PF_Err AEFX_AcquireSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, A_long version,
                         const char* error_string, const void** suite)
{
    *suite = nullptr;
    const PF_BasicSuite* basic = Basic(in_data);
    PF_Err err = basic ? basic->AcquireSuite(name, version, suite) : PF_Err_SUITE_NOT_FOUND;
    // A host that answers success but hands back no table is treated as lacking the suite.
    if (err == PF_Err_NONE && !*suite)
        err = PF_Err_SUITE_NOT_FOUND;
    if (err != PF_Err_NONE)
    {
        *suite = nullptr;
        Report(out_data, error_string);
    }
    return err;
}

PF_Err AEFX_ReleaseSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, A_long version,
                         const char* error_string)
{
    const PF_BasicSuite* basic = Basic(in_data);
    PF_Err err = basic ? basic->ReleaseSuite(name, version) : PF_Err_SUITE_NOT_FOUND;
    if (err != PF_Err_NONE)
        Report(out_data, error_string);
    return err;
}

PF_Err AEFX_AcquireDrawbotSuites(PF_InData* in_data, PF_OutData* out_data, DRAWBOT_Suites* suites)
{
    const void* tables[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        PF_Err err = AEFX_AcquireSuite(in_data, out_data, s_Drawbot[i].name, s_Drawbot[i].version, nullptr, &tables[i]);
        if (err != PF_Err_NONE)
        {
            // Releases only the suites already acquired, newest first: a failure at index 2
            // releases index 1, then index 0.
            while (i-- > 0)
                AEFX_ReleaseSuite(in_data, out_data, s_Drawbot[i].name, s_Drawbot[i].version, nullptr);
            *suites = DRAWBOT_Suites{};
            return err;
        }
    }
    suites->drawbot = static_cast<const DRAWBOT_DrawbotSuite1*>(tables[0]);
    suites->supplier = static_cast<const DRAWBOT_SupplierSuite1*>(tables[1]);
    suites->surface = static_cast<const DRAWBOT_SurfaceSuite2*>(tables[2]);
    suites->path = static_cast<const DRAWBOT_PathSuite1*>(tables[3]);
    return PF_Err_NONE;
}

PF_Err AEFX_ReleaseDrawbotSuites(PF_InData* in_data, PF_OutData* out_data)
{
    PF_Err first = PF_Err_NONE;
    for (int i = 3; i >= 0; --i)
    {
        PF_Err err = AEFX_ReleaseSuite(in_data, out_data, s_Drawbot[i].name, s_Drawbot[i].version, nullptr);
        // Every suite is still released after an error. The error returned is that of the first
        // release to fail, counting down from index 3.
        if (first == PF_Err_NONE)
            first = err;
    }
    return first;
}
