#pragma once
// Under wine, WGL draws through the X server that DISPLAY names: without one no module can make its
// GL context, and its GLOBAL_SETUP fails with nothing but an error code. The host tells the user
// what is missing instead.

#include <string>

namespace host
{

class WineDisplay
{
public:
    // Empty on Windows itself and under wine with DISPLAY set; otherwise one line saying that the
    // X display is missing and how to get one.
    static std::string Problem();
};

} // namespace host
