#include <windows.h>

#include "host/windows/WineDisplay.h"

namespace host
{

std::string WineDisplay::Problem()
{
    // Only wine's ntdll has this export; Windows itself needs no X server.
    HMODULE const ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return std::string();
    // Wine hands the Unix environment on to its programs, DISPLAY with it.
    char display[256] = {};
    DWORD const length = GetEnvironmentVariableA("DISPLAY", display, sizeof display);
    if (length > 0 && length < sizeof display)
        return std::string();
    return "the module cannot make its GL context: WGL under wine needs an X display, and DISPLAY is not set "
           "(run on one, e.g. an Xvfb display of its own: bash scripts/with-xvfb.sh wine build-win/host/qx_host.exe "
           "...)";
}

} // namespace host
