#pragma once
// Rectangle helpers of the effect API.

#include "sdk/Types.h"

// True when left >= right or top >= bottom.
bool IsEmptyLRect(const PF_LRect* rect);

// dst becomes the smallest rectangle holding both; an empty rectangle adds nothing, and an empty
// dst simply becomes src.
void UnionLRect(const PF_LRect* src, PF_LRect* dst);
