#include <windows.h>

#include "host/windows/ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace host
{

void ProcessExit::Now(int status)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Ending its own process, TerminateProcess does not return; under wine the Unix side ends with
    // _exit, so no exit handler runs.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

} // namespace host
