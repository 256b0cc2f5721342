#pragma once
// Marks an object that the plug-in keeps on purpose once nothing points to it any more, so that the
// leak check of a sanitized build does not report it; does nothing in other builds. Mark exactly
// such objects, where they are given up: a leak of anything else must still show.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define QX_LEAK_CHECKED 1
#endif
#endif
#if !defined(QX_LEAK_CHECKED) && defined(__SANITIZE_ADDRESS__)
#define QX_LEAK_CHECKED 1
#endif

#if defined(QX_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

inline void KeptByDesign(void const* object)
{
#if defined(QX_LEAK_CHECKED)
    if (object)
        __lsan_ignore_object(object);
#else
    (void)object;
#endif
}
