/*
 * Tests whether a PF_LRect is empty and grows one rectangle into the bounding box of two, where an
 * empty rectangle adds nothing.
 */
#include "sdk/RectUtils.h"

#include <algorithm>

bool IsEmptyLRect(const PF_LRect* rect)
{
    return rect->left >= rect->right || rect->top >= rect->bottom;
}

void UnionLRect(const PF_LRect* src, PF_LRect* dst)
{
    if (IsEmptyLRect(dst))
    {
        *dst = *src;
        return;
    }
    if (IsEmptyLRect(src))
        return;
    // {0,0,4,4} and {2,2,6,8} give {0,0,6,8}.
    dst->left = std::min(dst->left, src->left);
    dst->top = std::min(dst->top, src->top);
    dst->right = std::max(dst->right, src->right);
    dst->bottom = std::max(dst->bottom, src->bottom);
}
