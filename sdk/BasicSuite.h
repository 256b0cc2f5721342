#pragma once
// The basic suite: the host's directory of named, versioned suites. Every suite a module acquires
// must be released with the same name and version.

#include "sdk/Types.h"

struct PF_BasicSuite
{
    // Stores the suite table in *suite, or null with PF_Err_SUITE_NOT_FOUND when the host has no
    // suite of that name and version.
    PF_Err (*AcquireSuite)(const char* name, A_long version, const void** suite);
    PF_Err (*ReleaseSuite)(const char* name, A_long version);
};

// Fills the positions of a suite table that nothing here calls, so that the operations that are
// called sit at the host's positions.
typedef void (*PF_SuitePlaceholder)();
