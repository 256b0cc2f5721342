#pragma once
// The Nuklear GUI library as the options panel uses it: fixed-size types, vertex output for the
// panel's own GL draw device, and font baking with the built-in default font. Every file that
// includes nuklear.h must see the same configuration, so it is included only through here.

#define NK_INCLUDE_FIXED_TYPES
#define NK_INCLUDE_VERTEX_BUFFER_OUTPUT
#define NK_INCLUDE_FONT_BAKING
#define NK_INCLUDE_DEFAULT_FONT
#include <nuklear.h>
