// The Nuklear implementation, compiled once for the module (third-party code, built without our
// warnings).

#define NK_IMPLEMENTATION
#include "platform/windows/Nuklear.h"
