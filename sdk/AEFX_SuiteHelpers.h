#pragma once
// Suite acquisition for handlers that report a missing suite to the user instead of throwing:
// on failure the error text goes into the return message and the host is asked to show it.

#include "sdk/DrawbotSuites.h"
#include "sdk/InData.h"
#include "sdk/OutData.h"

// The text reported when the caller gives none.
constexpr const char* AEFX_DEFAULT_SUITE_ERROR = "Not able to acquire AEFX Suite.";

// Returns the basic suite's error (PF_Err_SUITE_NOT_FOUND for a suite the host lacks) and leaves
// *suite null on failure.
PF_Err AEFX_AcquireSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, A_long version,
                         const char* error_string, const void** suite);
PF_Err AEFX_ReleaseSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, A_long version,
                         const char* error_string);

template <class Suite>
PF_Err AEFX_AcquireSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, A_long version,
                         const char* error_string, const Suite** suite)
{
    const void* table = nullptr;
    PF_Err err = AEFX_AcquireSuite(in_data, out_data, name, version, error_string, &table);
    *suite = static_cast<const Suite*>(table);
    return err;
}

struct DRAWBOT_Suites
{
    const DRAWBOT_DrawbotSuite1* drawbot;
    const DRAWBOT_SupplierSuite1* supplier;
    const DRAWBOT_SurfaceSuite2* surface;
    const DRAWBOT_PathSuite1* path;
};

// All four or none: a failure releases the ones already acquired and clears *suites.
PF_Err AEFX_AcquireDrawbotSuites(PF_InData* in_data, PF_OutData* out_data, DRAWBOT_Suites* suites);
// Releases all four; the first error is returned.
PF_Err AEFX_ReleaseDrawbotSuites(PF_InData* in_data, PF_OutData* out_data);
