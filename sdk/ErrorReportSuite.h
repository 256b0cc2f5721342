#pragma once
// Not a suite of any real host: this project's own, which only its host stand-in offers. The module
// acquires it, when the host has it, after a command in which the effect met an error (a script that
// failed, a shader that did not compile, content without its script), so that the stand-in can end
// with a status that tells a broken render from a good one; version 2 also takes the error lines
// themselves, which the stand-in writes where its user reads them (the Windows module has no console
// of its own). A real host lacks it, and what the module answers it does not change.

#include <cstddef>

#include "sdk/BasicSuite.h"
#include "sdk/Types.h"

constexpr const char* kQxErrorReportSuite = "QX Effect Error Report Suite";
constexpr A_long kQxErrorReportSuiteVersion1 = 1;
constexpr A_long kQxErrorReportSuiteVersion2 = 2;

struct QxErrorReportSuite1
{
    // errors: how many the effect met since its last report.
    PF_Err (*EffectErrorsMet)(A_long errors);
};

struct QxErrorReportSuite2
{
    PF_Err (*EffectErrorsMet)(A_long errors);
    // line: one error line for the effect's author, without a line end, as the effect met it during
    // the command in progress.
    PF_Err (*EffectErrorTold)(const char* line);
};
