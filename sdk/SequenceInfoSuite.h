/*
 * Describes the Premiere Pro sequence info suite, which is fetched by name and version: a table of
 * function pointers that read a timeline's frame rectangle and pixel aspect ratio, with its member
 * order pinned by a static_assert.
 */
#pragma once
// Premiere Pro's description of a timeline (sequence): frame size and pixel aspect.

#include <cstddef>

#include "sdk/BasicSuite.h"
#include "sdk/PFSuites.h"
#include "sdk/Types.h"

// The fields run top, left, bottom, right in 16 bits, unlike PF_LRect.
struct PrRect
{
    A_short top;
    A_short left;
    A_short bottom;
    A_short right;
};

constexpr const char* kPrSequenceInfoSuite = "MediaCore Sequence Info Suite";
constexpr A_long kPrSequenceInfoSuiteVersion2 = 2;

struct PrSequenceInfoSuite2
{
    PF_Err (*GetFrameRect)(PrTimelineID timeline, PrRect* frame);
    PF_Err (*GetPixelAspectRatio)(PrTimelineID timeline, A_u_long* num, A_u_long* den);
};

static_assert(offsetof(PrSequenceInfoSuite2, GetPixelAspectRatio) == 1 * sizeof(PF_SuitePlaceholder),
              "sequence info order");
